#include "platform/canvas/video_libraries.hpp"

#include <dlfcn.h>
extern "C" {
#include <libavutil/version.h>
}

#include <mutex>

namespace velmar::platform {

namespace {

// The file names the build's headers were written for: another major
// version lays out the structures the writer fills differently.
constexpr const char* kAvutil = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kAvcodec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvformat = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kSwscale = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);

// The handles are never closed: an encoder's thread may still run while
// the process ends.
bool load(VideoLibraries& out) {
  void* const avutil = ::dlopen(kAvutil, RTLD_NOW | RTLD_LOCAL);
  void* const avcodec = ::dlopen(kAvcodec, RTLD_NOW | RTLD_LOCAL);
  void* const avformat = ::dlopen(kAvformat, RTLD_NOW | RTLD_LOCAL);
  void* const swscale = ::dlopen(kSwscale, RTLD_NOW | RTLD_LOCAL);
  if (!avutil || !avcodec || !avformat || !swscale) return false;
  bool complete = true;
#define VELMAR_VIDEO_LOOKUP(library, name)                                \
  out.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
  complete = complete && out.name != nullptr;
  VELMAR_VIDEO_FUNCTIONS(VELMAR_VIDEO_LOOKUP)
#undef VELMAR_VIDEO_LOOKUP
  return complete;
}

std::mutex loading;
VideoLibraries found;  // written once, under `loading`, before `ready` points at it
std::atomic<const VideoLibraries*> ready{nullptr};

}  // namespace

std::atomic<VideoLoadProbe> video_load_probe{nullptr};

Result<const VideoLibraries*, NativeError> load_video_libraries() {
  const VideoLoadProbe probe = video_load_probe.load(std::memory_order_acquire);
  if (probe && probe()) return fail(NativeError::invalid(kVideoEncodingUnavailable));
  std::lock_guard guard(loading);
  if (const VideoLibraries* loaded = ready.load(std::memory_order_acquire)) return loaded;
  // A failure is not kept: libraries installed meanwhile count at the next export.
  VideoLibraries candidate;
  if (!load(candidate)) return fail(NativeError::invalid(kVideoEncodingUnavailable));
  found = candidate;
  ready.store(&found, std::memory_order_release);
  return &found;
}

const VideoLibraries* loaded_video_libraries() { return ready.load(std::memory_order_acquire); }

}  // namespace velmar::platform
