/*
 * Encodes raw frames, with narration if there is any, into an MP4 on a thread of its own. open()
 * prepares everything and starts the thread; append() queues frames, and run() encodes each one
 * followed by the sound that belongs to it. Writer and thread share one Encoding: `lock` guards
 * its queue, flags, failure and callbacks, while the FFmpeg objects are the thread's alone once it
 * runs. finish() lets the queue run empty and completes the file, stop() gives it up, and both
 * report through post_main().
 */
#include "platform/canvas/mp4_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/canvas/video_libraries.hpp"
#include "platform/main_loop.hpp"
#include "support/start_thread.hpp"

namespace velmar::platform {

namespace {

constexpr int kSampleRate = 24'000;
// append() does not enforce this; the caller keeps to it by asking ready() first.
constexpr std::size_t kQueuedFrames = 3;
constexpr std::size_t kWavHeader = 44;
// Room for 600 seconds of sound: 600 * 24000 samples * 2 bytes = 28800000.
constexpr std::size_t kMaxWavBytes = 28'800'000 + kWavHeader;

constexpr const char* kUnavailable = kVideoEncodingUnavailable;
constexpr const char* kCouldNotStart = "MP4 encoding could not start.";
constexpr const char* kStopped = "Video encoding stopped unexpectedly.";
constexpr const char* kEncodingFailed = "Video encoding failed.";
constexpr const char* kNarratedFailed = "Narrated MP4 encoding failed.";
constexpr const char* kNotCombined = "The saved narration could not be combined with this video.";

// The PCM of a narration WAV in the one layout narrations are saved in, as
// samples in -1..1, at most `limit` of them.
std::optional<std::vector<float>> read_narration(const std::filesystem::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    // Checked before appending, so an oversized file is refused without being read to its end.
    if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > kMaxWavBytes) {
      ::close(fd);
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // At least one sample must follow the header.
  if (bytes.size() < kWavHeader + 2 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return std::nullopt;
  // An odd last byte is dropped, and sound beyond the movie's length is cut off.
  const std::size_t count = std::min((bytes.size() - kWavHeader) / 2, limit);
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto lo = static_cast<std::uint8_t>(bytes[kWavHeader + 2 * i]);
    const auto hi = static_cast<std::uint8_t>(bytes[kWavHeader + 2 * i + 1]);
    // Low byte first: the bytes 0x00 0xC0 make 0xC000, which is -16384 as a signed sample and
    // becomes -0.5.
    samples[i] = static_cast<float>(static_cast<std::int16_t>(lo | (hi << 8))) / 32768.0f;
  }
  return samples;
}

}  // namespace

// Shared by the writer and its thread, and freed when the last of them lets go, so dropping the
// writer never pulls the state from under the thread.
struct Mp4Writer::Encoding {
  explicit Encoding(const VideoLibraries& libraries) : av(&libraries) {}
  const VideoLibraries* av;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVStream* video_stream = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* audio_stream = nullptr;
  SwsContext* scale = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  int width = 0;
  int height = 0;
  std::filesystem::path audio_path;
  // The movie's length in samples, the most that is read from the narration.
  std::size_t audio_samples = 0;
  std::vector<float> samples;
  std::size_t next_sample = 0;
  // The next picture's number; after encode_picture() also the count of pictures sent.
  std::int64_t next_frame = 0;

  mutable std::mutex lock;
  std::condition_variable changed;
  std::deque<Mp4Frame> queue;
  // No more frames will come, but those queued are still encoded.
  bool finishing = false;
  // Give up at once and leave the queue; takes precedence over finishing.
  bool stopping = false;
  // The thread has closed the file and collected its callbacks. From then on finish() and stop()
  // must post their own.
  bool ended = false;
  std::string failure;
  std::function<void(std::string)> on_finished;
  std::function<void()> after_stop;

  // Also runs when open() refuses halfway, with some pointers still null, which FFmpeg's free
  // functions accept. The file is closed first, since freeing the format context does not close
  // it.
  ~Encoding() {
    if (format && format->pb) av->avio_closep(&format->pb);
    av->avformat_free_context(format);
    av->avcodec_free_context(&video);
    av->avcodec_free_context(&audio);
    av->sws_freeContext(scale);
    av->av_frame_free(&picture);
    av->av_frame_free(&sound);
    av->av_packet_free(&packet);
  }

  void fail(const char* why) {
    std::lock_guard guard(lock);
    // The first reason is kept; later failures are mostly its consequences.
    if (failure.empty()) failure = why;
  }
  bool failed() const {
    std::lock_guard guard(lock);
    return !failure.empty();
  }

  // Every packet the encoder has ready, into the file.
  bool drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      const int got = av->avcodec_receive_packet(codec, packet);
      // Not errors: the encoder wants more input, or has given its last packet after a flush.
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return false;
      // The muxer may choose another time base than the encoder's. In a stream counting 1/15360
      // seconds, time 2 of an encoder counting 1/30 becomes 1024.
      av->av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av->av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }

  bool encode_picture(const Mp4Frame& frame) {
    // The encoder may still refer to the previous picture's buffer; this gives a fresh one when it
    // does.
    if (av->av_frame_make_writable(picture) < 0) return false;
    const std::uint8_t* planes[1] = {frame.pixels.data()};
    const int strides[1] = {frame.stride};
    av->sws_scale(scale, planes, strides, 0, height, picture->data, picture->linesize);
    picture->pts = next_frame++;
    return av->avcodec_send_frame(video, picture) >= 0 && drain(video, video_stream);
  }

  // The sound up to `until` samples, in the encoder's frame size (the last
  // frame may be shorter).
  bool encode_sound(std::size_t until) {
    // Narration shorter than the movie simply ends; no silence is added.
    until = std::min(until, samples.size());
    const auto frame_size = static_cast<std::size_t>(audio ? audio->frame_size : 0);
    // Sound goes out in whole encoder frames. With frames of 1024 samples and 800 samples to a
    // picture, the first picture sends none, the second brings 1600 and sends 1024, and 576 wait
    // for the next.
    while (audio && next_sample < until) {
      // Only the very last frame is short.
      if (until < samples.size() && until - next_sample < frame_size) return true;
      const std::size_t take = std::min(frame_size, samples.size() - next_sample);
      if (av->av_frame_make_writable(sound) < 0) return false;
      sound->nb_samples = static_cast<int>(take);
      std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(next_sample), take,
                  reinterpret_cast<float*>(sound->data[0]));
      // Counted in samples, matching the time base of 1/24000 second.
      sound->pts = static_cast<std::int64_t>(next_sample);
      next_sample += take;
      if (av->avcodec_send_frame(audio, sound) < 0 || !drain(audio, audio_stream)) return false;
    }
    return true;
  }

  void run() {
    // Read here so that the file does not hold up the main thread. On failure the loop below is
    // skipped and the reason is reported at the end.
    if (audio) {
      auto read = read_narration(audio_path, audio_samples);
      if (!read) fail(kNotCombined);
      if (read) samples = std::move(*read);
    }
    bool finished = false;
    while (!failed()) {
      std::optional<Mp4Frame> frame;
      {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return stopping || finishing || !queue.empty(); });
        if (stopping) break;
        // Looked at before finishing, so that queued frames are still encoded. No frame after this
        // block means finishing with an empty queue.
        if (!queue.empty()) {
          frame = std::move(queue.front());
          queue.pop_front();
        }
      }
      changed.notify_all();
      if (!frame) {
        finished = true;
        break;
      }
      // The picture goes first, as it raises `next_frame`; the sound then reaches the end of that
      // picture: after 3 pictures, 3 * 24000 / 30 = 2400 samples.
      if (!encode_picture(*frame)) fail(kStopped);
      else if (!encode_sound(static_cast<std::size_t>(next_frame) * kSampleRate / kFramesPerSecond)) fail(kNarratedFailed);
    }
    if (finished && !failed()) {
      // The rest of the sound goes out first. A null frame then makes each encoder give up the
      // packets it held back, and these must all be in the file before the trailer. Closing counts
      // too, as the last buffered bytes may fail to be written.
      if (!encode_sound(samples.size()) || (audio && (av->avcodec_send_frame(audio, nullptr) < 0 || !drain(audio, audio_stream))))
        fail(kNarratedFailed);
      else if (av->avcodec_send_frame(video, nullptr) < 0 || !drain(video, video_stream) || av->av_write_trailer(format) < 0 ||
               av->avio_closep(&format->pb) < 0)
        fail(kEncodingFailed);
    }
    // Still open only after a stop or a failure; avio_closep clears the pointer, so nothing is
    // closed twice.
    if (format->pb) av->avio_closep(&format->pb);
    std::function<void(std::string)> done;
    std::function<void()> after;
    std::string why;
    {
      // The flag is set and the callbacks are taken under one lock. A finish() or stop() at the
      // same moment either leaves its callback in time or sees `ended` and posts it itself, so
      // none is lost.
      std::lock_guard guard(lock);
      ended = true;
      // After a stop the finish callback is not called; only the one given to stop() is.
      if (!stopping) done = std::move(on_finished);
      after = std::move(after_stop);
      why = failure;
    }
    changed.notify_all();
    // Posted with the file closed and the lock released; an empty reason means success.
    if (done) post_main([done = std::move(done), why] { done(why); });
    if (after) post_main(std::move(after));
  }
};

std::unique_ptr<Mp4Writer> Mp4Writer::open(const Mp4Plan& plan, std::string& failure) {
  // Loaded beforehand on the blocking pool; this runs on the main thread.
  const VideoLibraries* av = loaded_video_libraries();
  if (!av) {
    failure = kUnavailable;
    return nullptr;
  }
  // The libraries' own chatter stays out of the application's output.
  av->av_log_set_level(AV_LOG_ERROR);
  auto e = std::make_shared<Encoding>(*av);
  e->width = plan.width;
  e->height = plan.height;
  e->audio_path = plan.audio;
  // Returning drops the only reference to the Encoding, whose destructor frees what was made so
  // far.
  auto refuse = [&](const char* why) {
    failure = why;
    return nullptr;
  };
  if (av->avformat_alloc_output_context2(&e->format, nullptr, "mp4", plan.path.c_str()) < 0 || !e->format)
    return refuse(kUnavailable);
  const AVCodec* h264 = av->avcodec_find_encoder(AV_CODEC_ID_H264);
  const AVCodec* aac = plan.audio.empty() ? nullptr : av->avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!h264 || (!plan.audio.empty() && !aac)) return refuse(kUnavailable);
  e->video = av->avcodec_alloc_context3(h264);
  e->video_stream = av->avformat_new_stream(e->format, nullptr);
  e->packet = av->av_packet_alloc();
  e->picture = av->av_frame_alloc();
  if (!e->video || !e->video_stream || !e->packet || !e->picture) return refuse(kUnavailable);
  e->video->width = plan.width;
  e->video->height = plan.height;
  e->video->time_base = {1, kFramesPerSecond};
  e->video->framerate = {kFramesPerSecond, 1};
  e->video->pix_fmt = AV_PIX_FMT_YUV420P;
  const bool global_header = e->format->oformat->flags & AVFMT_GLOBALHEADER;
  // Such a format keeps the codec's setup in the file's header and not in the packets. The encoder
  // must know before it is opened.
  if (global_header) e->video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (av->avcodec_open2(e->video, h264, nullptr) < 0 ||
      av->avcodec_parameters_from_context(e->video_stream->codecpar, e->video) < 0)
    return refuse(kCouldNotStart);
  e->video_stream->time_base = e->video->time_base;
  e->video_stream->avg_frame_rate = e->video->framerate;
  if (aac) {
    e->audio = av->avcodec_alloc_context3(aac);
    e->audio_stream = av->avformat_new_stream(e->format, nullptr);
    e->sound = av->av_frame_alloc();
    if (!e->audio || !e->audio_stream || !e->sound) return refuse(kUnavailable);
    // Planar float: one channel means one plane, which encode_sound() fills through data[0].
    e->audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e->audio->sample_rate = kSampleRate;
    av->av_channel_layout_default(&e->audio->ch_layout, 1);
    e->audio->bit_rate = 64'000;
    e->audio->time_base = {1, kSampleRate};
    if (global_header) e->audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (av->avcodec_open2(e->audio, aac, nullptr) < 0 ||
        av->avcodec_parameters_from_context(e->audio_stream->codecpar, e->audio) < 0)
      return refuse(kCouldNotStart);
    e->audio_stream->time_base = e->audio->time_base;
    e->sound->format = AV_SAMPLE_FMT_FLTP;
    e->sound->sample_rate = kSampleRate;
    av->av_channel_layout_copy(&e->sound->ch_layout, &e->audio->ch_layout);
    // Known only once the encoder is open, and the size of the buffer that encode_sound() fills.
    e->sound->nb_samples = e->audio->frame_size;
    if (av->av_frame_get_buffer(e->sound, 0) < 0) return refuse(kCouldNotStart);
    // 2.5 seconds give 60000 samples.
    e->audio_samples = static_cast<std::size_t>(std::llround(plan.duration * kSampleRate));
  }
  e->picture->format = AV_PIX_FMT_YUV420P;
  e->picture->width = plan.width;
  e->picture->height = plan.height;
  // Width and height stay the same; only the pixel format changes, from 4 bytes a pixel to the
  // planes the encoder was set up for.
  e->scale = av->sws_getContext(plan.width, plan.height, AV_PIX_FMT_BGR0, plan.width, plan.height, AV_PIX_FMT_YUV420P,
                            SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!e->scale || av->av_frame_get_buffer(e->picture, 0) < 0) return refuse(kCouldNotStart);
  if (av->avio_open(&e->format->pb, plan.path.c_str(), AVIO_FLAG_WRITE) < 0) return refuse(kCouldNotStart);
  AVDictionary* options = nullptr;
  // Has the index moved to the front of the file when the trailer is written, so that playing can
  // start before the whole file is read.
  av->av_dict_set(&options, "movflags", "+faststart", 0);
  const int header = av->avformat_write_header(e->format, &options);
  av->av_dict_free(&options);
  if (header < 0) return refuse(kCouldNotStart);
  // The last step that can fail. From here on the thread alone uses the FFmpeg objects.
  auto thread = start_thread("video encoder", [e] { e->run(); });
  if (!thread) return refuse(kCouldNotStart);
  // Never joined: the thread holds the Encoding itself and reports its end through the callbacks.
  thread->detach();
  return std::unique_ptr<Mp4Writer>(new Mp4Writer(e));
}

Mp4Writer::~Mp4Writer() {
  // A writer dropped without an end stops; its thread closes the file.
  std::lock_guard guard(encoding_->lock);
  // A writer already told to finish is left to complete its file.
  if (!encoding_->ended && !encoding_->finishing) encoding_->stopping = true;
  encoding_->changed.notify_all();
}

bool Mp4Writer::writing() const {
  std::lock_guard guard(encoding_->lock);
  return encoding_->failure.empty() && !encoding_->ended && !encoding_->stopping;
}

std::string Mp4Writer::failure() const {
  std::lock_guard guard(encoding_->lock);
  return encoding_->failure;
}

bool Mp4Writer::ready() const {
  std::lock_guard guard(encoding_->lock);
  // Says only that there is room, not that the encoder still runs; writing() tells that.
  return encoding_->queue.size() < kQueuedFrames;
}

bool Mp4Writer::append(Mp4Frame frame) {
  {
    std::lock_guard guard(encoding_->lock);
    // Frames are refused once an end is under way, so none can slip in behind the last one.
    if (!encoding_->failure.empty() || encoding_->ended || encoding_->stopping || encoding_->finishing) return false;
    encoding_->queue.push_back(std::move(frame));
  }
  encoding_->changed.notify_all();
  return true;
}

void Mp4Writer::finish(std::function<void(std::string)> done) {
  std::string ended_with;
  bool ended = false;
  {
    std::lock_guard guard(encoding_->lock);
    encoding_->finishing = true;
    ended = encoding_->ended;
    // Ending before it was told to finish is never a success, so a missing reason is replaced by a
    // general one.
    if (ended) ended_with = encoding_->failure.empty() ? kStopped : encoding_->failure;
    else encoding_->on_finished = std::move(done);
  }
  encoding_->changed.notify_all();
  if (ended) post_main([done = std::move(done), ended_with] { done(ended_with); });
}

void Mp4Writer::stop(std::function<void()> after) {
  bool ended = false;
  {
    std::lock_guard guard(encoding_->lock);
    // The picture being encoded is still completed; the thread sees the flag when it next looks at
    // the queue.
    encoding_->stopping = true;
    ended = encoding_->ended;
    if (!ended) encoding_->after_stop = std::move(after);
  }
  encoding_->changed.notify_all();
  // Posted even when the thread has already ended, so `after` never runs inside stop().
  if (ended) post_main(std::move(after));
}

}  // namespace velmar::platform
