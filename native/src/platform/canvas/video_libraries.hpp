#pragma once
// The video libraries the MP4 writer encodes with, loaded when the first
// video is made rather than with the program: linked into it, their eighty
// or so libraries slowed every start, though few users ever export a video.
// Loading them takes tens of milliseconds, so it is done on the blocking
// pool before an export starts; the main thread only reads what it found.
#include <atomic>


#include "support/native_error.hpp"
#include "support/result.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace velmar::platform {

// Each function the writer calls, with the library that holds it.
#define VELMAR_VIDEO_FUNCTIONS(X)                                                                          \
  X(avutil, av_log_set_level)                                                                              \
  X(avutil, av_dict_set)                                                                                   \
  X(avutil, av_dict_free)                                                                                  \
  X(avutil, av_frame_alloc)                                                                                \
  X(avutil, av_frame_free)                                                                                 \
  X(avutil, av_frame_get_buffer)                                                                           \
  X(avutil, av_frame_make_writable)                                                                        \
  X(avutil, av_channel_layout_default)                                                                     \
  X(avutil, av_channel_layout_copy)                                                                        \
  X(avcodec, avcodec_find_encoder)                                                                         \
  X(avcodec, avcodec_alloc_context3)                                                                       \
  X(avcodec, avcodec_free_context)                                                                         \
  X(avcodec, avcodec_open2)                                                                                \
  X(avcodec, avcodec_parameters_from_context)                                                              \
  X(avcodec, avcodec_send_frame)                                                                           \
  X(avcodec, avcodec_receive_packet)                                                                       \
  X(avcodec, av_packet_alloc)                                                                              \
  X(avcodec, av_packet_free)                                                                               \
  X(avcodec, av_packet_rescale_ts)                                                                         \
  X(avformat, avformat_alloc_output_context2)                                                              \
  X(avformat, avformat_free_context)                                                                       \
  X(avformat, avformat_new_stream)                                                                         \
  X(avformat, avformat_write_header)                                                                       \
  X(avformat, av_interleaved_write_frame)                                                                  \
  X(avformat, av_write_trailer)                                                                            \
  X(avformat, avio_open)                                                                                   \
  X(avformat, avio_closep)                                                                                 \
  X(swscale, sws_getContext)                                                                               \
  X(swscale, sws_scale)                                                                                    \
  X(swscale, sws_freeContext)

struct VideoLibraries {
#define VELMAR_VIDEO_FIELD(library, name) decltype(&::name) name = nullptr;
  VELMAR_VIDEO_FUNCTIONS(VELMAR_VIDEO_FIELD)
#undef VELMAR_VIDEO_FIELD
};

// What a load that found a library or a function missing fails with, as
// does a writer opened before any load succeeded.
inline constexpr const char* kVideoEncodingUnavailable = "MP4 encoding is unavailable.";

// Loads the libraries of the version the program was built against (callers
// meanwhile wait); a success is kept for the process. Blocking: never on the
// main thread.
Result<const VideoLibraries*, NativeError> load_video_libraries();

// The libraries once a load has succeeded, null before. Never loads, so the
// main thread may ask.
const VideoLibraries* loaded_video_libraries();

// Null in the product; a test's hook, told on the thread of each load. True
// makes that load fail as a missing library would.
using VideoLoadProbe = bool (*)();
extern std::atomic<VideoLoadProbe> video_load_probe;

}  // namespace velmar::platform
