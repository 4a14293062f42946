// A test-only ALSA PCM whose buffer is small and fixed, as some plugins'
// are (JACK's among them): two periods of 1024 frames, whatever is asked.
// It runs on its own clock, records silence and drops what it plays.
// Loaded by an ALSA configuration of the test's own:
//   pcm_type.kalvox_small { lib "/path/libasound_module_pcm_kalvox_small.so" }
//   pcm.kalvox_small { type kalvox_small }
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <cstdlib>
#include <cstring>
#include <sys/timerfd.h>
#include <ctime>
#include <unistd.h>

// Implements an ioplug device whose only hardware is a timerfd and a start time. The open function
// at the end allocates one SmallPcm, hands alsa-lib its timer for polling and then narrows the
// parameters through Constrain. From there alsa-lib drives the callbacks: start arms the timer,
// each expiry wakes a poller, and the position is computed from the time since start, not from the
// ticks. All callbacks reach the shared state through io->private_data, and close frees it.
constexpr unsigned PeriodFrames = 1024;
constexpr unsigned Periods = 2;

namespace {

// One per open PCM; io lives inside it, so both share one allocation that SmallClose releases.
struct SmallPcm {
    snd_pcm_ioplug_t io;
    int timer;
    timespec started;
};

double Elapsed(const timespec* since)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still adds up: from 5.9 s to 6.1 s is 1 - 0.8 = 0.2
    // s.
    return static_cast<double>(now.tv_sec - since->tv_sec) + static_cast<double>(now.tv_nsec - since->tv_nsec) * 1e-9;
}

int SmallStart(snd_pcm_ioplug_t* io)
{
    auto* pcm = static_cast<SmallPcm*>(io->private_data);
    clock_gettime(CLOCK_MONOTONIC, &pcm->started);
    // At 48000 Hz this is 21333333 ns. The lowest rate allowed, 8000 Hz, gives 128 ms, under the
    // full second that tv_nsec cannot hold.
    const long periodNs = static_cast<long>(1e9 * PeriodFrames / io->rate);
    itimerspec tick{{0, periodNs}, {0, periodNs}};
    timerfd_settime(pcm->timer, 0, &tick, nullptr);
    return 0;
}

int SmallStop(snd_pcm_ioplug_t* io)
{
    auto* pcm = static_cast<SmallPcm*>(io->private_data);
    itimerspec off;
    std::memset(&off, 0, sizeof off);
    // A zero it_value disarms the timer, so pollers get no more ticks.
    timerfd_settime(pcm->timer, 0, &off, nullptr);
    return 0;
}

snd_pcm_sframes_t SmallPointer(snd_pcm_ioplug_t* io)
{
    auto* pcm = static_cast<SmallPcm*>(io->private_data);
    const double frames = Elapsed(&pcm->started) * io->rate;
    // Wraps the running frame count into the ring: 0.05 s at 48000 Hz is 2400 frames, which in a
    // 2048-frame buffer is position 352.
    return static_cast<snd_pcm_sframes_t>(static_cast<unsigned long long>(frames) % io->buffer_size);
}

snd_pcm_sframes_t SmallTransfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                       snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    if (io->stream == SND_PCM_STREAM_CAPTURE)
        snd_pcm_areas_silence(areas, offset, io->channels, size, io->format);
    // Claims the whole request as done; for playback the samples are never read.
    return static_cast<snd_pcm_sframes_t>(size);
}

int SmallPollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds, unsigned short* revents)
{
    auto* pcm = static_cast<SmallPcm*>(io->private_data);
    unsigned long long ticks;
    // Reading takes the expiry count, without which the descriptor would stay readable and every
    // poll would return at once.
    if (nfds > 0 && (pfd[0].revents & POLLIN))
        [[maybe_unused]] const auto got = read(pcm->timer, &ticks, sizeof ticks);
    *revents = (nfds > 0 && (pfd[0].revents & POLLIN)) ? (io->stream == SND_PCM_STREAM_CAPTURE ? POLLIN : POLLOUT) : 0;
    return 0;
}

int SmallClose(snd_pcm_ioplug_t* io)
{
    auto* pcm = static_cast<SmallPcm*>(io->private_data);
    close(pcm->timer);
    std::free(pcm);
    return 0;
}

snd_pcm_ioplug_callback_t Callbacks()
{
    snd_pcm_ioplug_callback_t callbacks{};
    callbacks.start = SmallStart;
    callbacks.stop = SmallStop;
    callbacks.pointer = SmallPointer;
    callbacks.transfer = SmallTransfer;
    callbacks.close = SmallClose;
    callbacks.poll_revents = SmallPollRevents;
    return callbacks;
}

// Static, because each io keeps a pointer to this table for as long as its PCM is open.
const snd_pcm_ioplug_callback_t TheCallbacks = Callbacks();

int Constrain(snd_pcm_ioplug_t* io)
{
    const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    const unsigned int formats[] = {SND_PCM_FORMAT_U8, SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE,
                                           SND_PCM_FORMAT_FLOAT_LE};
    int err;
    if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 4, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 96000)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, Periods, Periods)) < 0)
        return err;
    /* The period in bytes for every width and channel count: 1024 frames. */
    const unsigned int periodBytes[] = {PeriodFrames * 1, PeriodFrames * 2, PeriodFrames * 4,
                                               PeriodFrames * 8};
    // For example, 16-bit stereo has 4-byte frames, so its entry is 4096 bytes.
    return snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 4, periodBytes);
}

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(kalvox_small)
{
    static_cast<void>(root);
    static_cast<void>(conf);
    auto* pcm = static_cast<SmallPcm*>(std::calloc(1, sizeof(SmallPcm)));
    if (pcm == nullptr)
        return -ENOMEM;
    pcm->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    pcm->io.version = SND_PCM_IOPLUG_VERSION;
    pcm->io.name = "Kalvox small-buffer test PCM";
    pcm->io.callback = &TheCallbacks;
    pcm->io.private_data = pcm;
    pcm->io.poll_fd = pcm->timer;
    // A timerfd only ever becomes readable, so playback waits for POLLIN too; SmallPollRevents
    // turns it into POLLOUT.
    pcm->io.poll_events = POLLIN;
    pcm->io.mmap_rw = 0;
    int err = snd_pcm_ioplug_create(&pcm->io, name, stream, mode);
    if (err < 0) {
        // No PCM exists yet to call SmallClose, so both resources are released by hand.
        close(pcm->timer);
        std::free(pcm);
        return err;
    }
    if ((err = Constrain(&pcm->io)) < 0) {
        // Deleting closes the PCM, which runs SmallClose; freeing pcm here as well would be a
        // double free.
        snd_pcm_ioplug_delete(&pcm->io);
        return err;
    }
    *pcmp = pcm->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(kalvox_small);

} // extern "C"
