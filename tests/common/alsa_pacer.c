/* An ALSA playback PCM that plays in real time and makes no sound: the sink
 * behind the tests' capture files. ALSA's null PCM takes whatever it is given
 * at once, so a program writing to it runs ahead of the wall clock as far as
 * its queue lets it; a sound card takes frames at its rate. This one takes
 * them at the rate by the monotonic clock, and when it is given too few it
 * runs dry as a card does: it plays silence until it is given more (it
 * reports no underrun; the stream goes on).
 *
 * Use from an ALSA configuration:
 *   pcm_type.pacer { lib "/abs/path/libasound_module_pcm_pacer.so" }
 *   pcm.sink { type pacer }
 *
 * With `file "/abs/path"` it also writes what it plays there, raw, as the card
 * would have played it: a stretch where it ran dry is written as silence of
 * that length, up to a second (a stream stopped and started again is not
 * written with the pause between). ALSA's file plugin, by contrast, writes the
 * frames it is given one after the other, so a gap in the stream leaves no
 * trace in its file. With `stats "/abs/path"` it appends a line there as the
 * device closes: the buffer it was given, how late the writer came at worst,
 * how long its longest write of the file took, and how often it ran dry.
 *
 * Its poll descriptor is always ready: a blocking writer or a drain works but
 * spins, looking at the available frames (which move with the clock) again
 * and again. Wine writes without blocking, at its own periods.
 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <stdio.h>
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

typedef struct {
    snd_pcm_ioplug_t io;
    int running;
    uint64_t given;    /* frames taken since prepare */
    uint64_t played;   /* frames the clock has consumed since prepare */
    uint64_t base;     /* `played` when the clock last (re)started */
    double since;      /* when it did, in seconds of the monotonic clock */
    int dry;           /* it has played all it was given and waits for more */
    double dry_at;     /* since when */
    FILE* out;         /* what it plays, with the silences, or none */
    /* How the writer kept up, for a test that heard a gap to say why: the
     * longest time between two writes of a running stream, the longest write
     * of the file (inside the writer's own call), and the dry stretches. */
    FILE* stats;
    double opened;
    double last_given, longest_between, longest_between_at;
    double longest_write, longest_write_at;
    int dry_count;
    double longest_dry, longest_dry_at;
} pacer_t;

static double now_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Moves the play position on by the time passed, never past what was given:
 * a card that runs dry plays silence until it is given more. */
static void advance(pacer_t* p) {
    if (!p->running) return;
    const uint64_t due = p->base + (uint64_t)((now_seconds() - p->since) * p->io.rate);
    if (due >= p->given && !p->dry) {
        p->dry = 1;
        p->dry_at = p->since + (double)(p->given - p->base) / p->io.rate;
    }
    p->played = due < p->given ? due : p->given;
}

static void write_silence(pacer_t* p, double seconds) {
    if (!p->out || seconds <= 0 || seconds > 1.0) return;
    static const char zeros[4096];
    size_t bytes = (size_t)snd_pcm_frames_to_bytes(p->io.pcm, (snd_pcm_sframes_t)(seconds * p->io.rate));
    while (bytes > 0) {
        const size_t n = bytes < sizeof zeros ? bytes : sizeof zeros;
        fwrite(zeros, 1, n, p->out);
        bytes -= n;
    }
}

/* Frames given while dry play from now on; the stretch since it ran dry was
 * silence. */
static void resume(pacer_t* p) {
    const double now = now_seconds();
    if (p->dry && p->running) {
        p->dry_count++;
        if (now - p->dry_at > p->longest_dry) {
            p->longest_dry = now - p->dry_at;
            p->longest_dry_at = p->dry_at - p->opened;
        }
    }
    if (p->dry) write_silence(p, now - p->dry_at);
    p->dry = 0;
    p->base = p->played;
    p->since = now;
}

static int pacer_start(snd_pcm_ioplug_t* io) {
    pacer_t* p = io->private_data;
    p->running = 1;
    resume(p);
    return 0;
}

static int pacer_stop(snd_pcm_ioplug_t* io) {
    pacer_t* p = io->private_data;
    advance(p);
    p->running = 0;
    p->last_given = 0;
    return 0;
}

static int pacer_prepare(snd_pcm_ioplug_t* io) {
    pacer_t* p = io->private_data;
    p->running = 0;
    p->given = p->played = p->base = 0;
    p->dry = 0; /* a stream stopped and started again paused; it did not run dry */
    return 0;
}

/* The position itself, not its place in the buffer (the flag BOUNDARY_WA):
 * a card that ran dry between two looks has moved a whole buffer, which a
 * place in the buffer would show as no move at all, and the stream would
 * stay full for ever. */
static snd_pcm_sframes_t pacer_pointer(snd_pcm_ioplug_t* io) {
    pacer_t* p = io->private_data;
    advance(p);
    return (snd_pcm_sframes_t)p->played;
}

static snd_pcm_sframes_t pacer_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                        snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    pacer_t* p = io->private_data;
    const double now = now_seconds();
    if (p->running) {
        if (p->last_given > 0 && now - p->last_given > p->longest_between) {
            p->longest_between = now - p->last_given;
            p->longest_between_at = p->last_given - p->opened;
        }
        p->last_given = now;
        advance(p);
        if (p->dry) resume(p);
    }
    if (p->out) {
        /* Interleaved: the frames are one block from the first channel's area. */
        const char* first = (const char*)areas[0].addr + areas[0].first / 8 + offset * areas[0].step / 8;
        fwrite(first, 1, (size_t)snd_pcm_frames_to_bytes(io->pcm, (snd_pcm_sframes_t)size), p->out);
        const double took = now_seconds() - now;
        if (took > p->longest_write) {
            p->longest_write = took;
            p->longest_write_at = now - p->opened;
        }
    }
    p->given += size;
    return (snd_pcm_sframes_t)size;
}

static int pacer_close(snd_pcm_ioplug_t* io) {
    pacer_t* p = io->private_data;
    if (io->poll_fd >= 0) close(io->poll_fd);
    if (p->out) fclose(p->out);
    if (p->stats) {
        fprintf(p->stats,
                "buffer %.1f ms, longest between writes %.1f ms at %.2f s, longest file write %.1f ms at %.2f s, "
                "ran dry %d times, longest %.1f ms at %.2f s\n",
                io->rate ? (double)io->buffer_size * 1e3 / io->rate : 0.0, p->longest_between * 1e3,
                p->longest_between_at, p->longest_write * 1e3, p->longest_write_at,
                p->dry_count, p->longest_dry * 1e3, p->longest_dry_at);
        fclose(p->stats);
    }
    free(p);
    return 0;
}

static const snd_pcm_ioplug_callback_t pacer_callbacks = {
    .start = pacer_start,
    .stop = pacer_stop,
    .pointer = pacer_pointer,
    .transfer = pacer_transfer,
    .close = pacer_close,
    .prepare = pacer_prepare,
};

static int constrain(snd_pcm_ioplug_t* io) {
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_MMAP_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_U8,      SND_PCM_FORMAT_S16_LE,   SND_PCM_FORMAT_S24_LE,
                                           SND_PCM_FORMAT_S24_3LE, SND_PCM_FORMAT_S32_LE,   SND_PCM_FORMAT_FLOAT_LE,
                                           SND_PCM_FORMAT_FLOAT64_LE};
    int err;
    if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 2, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, sizeof formats / sizeof formats[0],
                                             formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 128, 1 << 24)) < 0)
        return err;
    return 0;
}

SND_PCM_PLUGIN_DEFINE_FUNC(pacer) {
    (void)root;
    const char* path = NULL;
    const char* stats = NULL;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0) continue;
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0) continue;
        if (strcmp(id, "file") == 0 && snd_config_get_string(n, &path) == 0) continue;
        if (strcmp(id, "stats") == 0 && snd_config_get_string(n, &stats) == 0) continue;
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;

    pacer_t* p = calloc(1, sizeof *p);
    if (!p) return -ENOMEM;
    p->io.version = SND_PCM_IOPLUG_VERSION;
    p->io.name = "Real-time silent sink";
    p->io.callback = &pacer_callbacks;
    p->io.private_data = p;
    p->io.flags = SND_PCM_IOPLUG_FLAG_MONOTONIC | SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
    /* Always ready: whoever waits on it is told to look at the available
     * frames, which move with the clock. */
    p->io.poll_fd = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
    p->io.poll_events = POLLOUT;
    if (p->io.poll_fd < 0) {
        free(p);
        return -errno;
    }
    /* Appended: the device is opened again each time the program starts it. */
    if (path && !(p->out = fopen(path, "ab"))) {
        const int e = errno;
        close(p->io.poll_fd);
        free(p);
        return -e;
    }
    if (p->out) setvbuf(p->out, NULL, _IONBF, 0);
    /* A line for each opening of the device, appended when it is closed. */
    if (stats) p->stats = fopen(stats, "a");
    p->opened = now_seconds();
    int err = snd_pcm_ioplug_create(&p->io, name, stream, mode);
    if (err < 0) {
        close(p->io.poll_fd);
        if (p->out) fclose(p->out);
        if (p->stats) fclose(p->stats);
        free(p);
        return err;
    }
    if ((err = constrain(&p->io)) < 0) {
        snd_pcm_ioplug_delete(&p->io);
        return err;
    }
    *pcmp = p->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(pacer);
