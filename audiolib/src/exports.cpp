// The C boundary. Every function catches everything (an exception must never
// unwind into the caller) and records the outcome for BASS_LastError.
#include <new>

#include "Library.h"
#include "Measure.h"
#include "bass.h"

using audiolib::Library;

namespace {

// The error code is thread_local, so BASS_LastError reports the outcome of the calling thread's
// own last call, and calls made on other threads do not overwrite it.
thread_local int lastError = BASS_OK;

// Runs f(err) and stores err; an exception becomes `failed` with an error.
template <class R, class F> R guarded(R failed, F&& f) noexcept {
    // err starts at BASS_OK, so a lambda that never sets it records success whenever it returns
    // normally; BASS_GetVolume relies on this.
    int err = BASS_OK;
    try {
        R r = f(err);
        // lastError is written only after f returns. If f throws, whatever it had put in err is
        // dropped, and a catch arm stores a code instead.
        lastError = err;
        return r;
    } catch (const std::bad_alloc&) {
        // This arm must stay before catch(...); otherwise an allocation failure would be reported
        // as BASS_ERROR_UNKNOWN rather than BASS_ERROR_MEM.
        lastError = BASS_ERROR_MEM;
    } catch (...) {
        lastError = BASS_ERROR_UNKNOWN;
    }
    // `failed` is each export's own sentinel: 0 for booleans and handles, all bits set for DWORD
    // and QWORD results, -1 for floating results, and nullptr for tags.
    return failed;
}

Library& lib() {
    // Every export reaches the library only through this process-wide instance.
    return Library::instance();
}

} // namespace

extern "C" {

BASS_BOOL BASSAPI BASS_Init(int device, BASS_DWORD, BASS_DWORD, void*, const void*) {
    return guarded<BASS_BOOL>(0, [&](int& e) { return lib().init(device, e); });
}

BASS_BOOL BASSAPI BASS_Free(void) {
    return guarded<BASS_BOOL>(0, [&](int& e) { return lib().free(e); });
}

BASS_DWORD BASSAPI BASS_GetDevice(void) {
    return guarded<BASS_DWORD>(BASS_DWORD(-1), [&](int& e) {
        const int d = lib().device();
        // A device of -1 means nothing is initialised. The call then returns BASS_DWORD(-1), which
        // is 4294967295, with BASS_ERROR_INIT, the same value the exception fallback gives.
        e = d == -1 ? BASS_ERROR_INIT : BASS_OK;
        return BASS_DWORD(d);
    });
}

BASS_BOOL BASSAPI BASS_GetDeviceInfo(BASS_DWORD device, BASS_DEVICEINFO* info) {
    return guarded<BASS_BOOL>(0, [&](int& e) { return lib().deviceInfo(device, info, e); });
}

BASS_BOOL BASSAPI BASS_SetVolume(float volume) {
    return guarded<BASS_BOOL>(0, [&](int& e) { return lib().setVolume(volume, e); });
}

float BASSAPI BASS_GetVolume(void) {
    // The error slot is ignored, so the call records BASS_OK whenever volume() returns. Only a
    // thrown exception yields -1.0 with an error set.
    return guarded<float>(-1.0f, [&](int&) { return lib().volume(); });
}

int BASSAPI BASS_LastError(void) {
    return lastError;
}

HSTREAM BASSAPI BASS_StreamCreateFile(BASS_BOOL mem, const void* file, BASS_QWORD offset, BASS_QWORD length,
                                      BASS_DWORD) {
    // Any nonzero `mem` becomes true, so callers may pass any truthy BOOL.
    return guarded<HSTREAM>(0, [&](int& e) { return lib().createStream(mem != 0, file, offset, length, e); });
}

HSTREAM BASSAPI BASS_StreamCreateURL(const char*, BASS_DWORD, BASS_DWORD, void*, void*) {
    // Nothing here can throw, so the call skips guarded and sets the error directly. It fails on
    // every call.
    lastError = BASS_ERROR_NOTSUPPORTED;
    return 0;
}

BASS_BOOL BASSAPI BASS_StreamFree(HSTREAM handle) {
    return guarded<BASS_BOOL>(0, [&](int& e) { return lib().freeStream(handle, e); });
}

BASS_BOOL BASSAPI BASS_ChannelPlay(BASS_DWORD handle, BASS_BOOL restart) {
    return guarded<BASS_BOOL>(0, [&](int& e) { return lib().play(handle, restart != 0, e); });
}

BASS_BOOL BASSAPI BASS_ChannelPause(BASS_DWORD handle) {
    return guarded<BASS_BOOL>(0, [&](int& e) { return lib().pause(handle, e); });
}

BASS_BOOL BASSAPI BASS_ChannelStop(BASS_DWORD handle) {
    return guarded<BASS_BOOL>(0, [&](int& e) { return lib().stop(handle, e); });
}

BASS_DWORD BASSAPI BASS_ChannelIsActive(BASS_DWORD handle) {
    return guarded<BASS_DWORD>(BASS_ACTIVE_STOPPED, [&](int& e) { return lib().isActive(handle, e); });
}

BASS_QWORD BASSAPI BASS_ChannelGetPosition(BASS_DWORD handle, BASS_DWORD mode) {
    return guarded<BASS_QWORD>(BASS_QWORD(-1), [&](int& e) {
        // Only byte positions are handled. Any other mode fails with BASS_ERROR_ILLPARAM before
        // the library is touched; setting a position and getting the length follow the same rule.
        if (mode != BASS_POS_BYTE) {
            e = BASS_ERROR_ILLPARAM;
            return BASS_QWORD(-1);
        }
        return lib().position(handle, e);
    });
}

BASS_BOOL BASSAPI BASS_ChannelSetPosition(BASS_DWORD handle, BASS_QWORD pos, BASS_DWORD mode) {
    return guarded<BASS_BOOL>(0, [&](int& e) {
        if (mode != BASS_POS_BYTE) {
            e = BASS_ERROR_ILLPARAM;
            return false;
        }
        return lib().setPosition(handle, pos, e);
    });
}

BASS_QWORD BASSAPI BASS_ChannelGetLength(BASS_DWORD handle, BASS_DWORD mode) {
    return guarded<BASS_QWORD>(BASS_QWORD(-1), [&](int& e) {
        if (mode != BASS_POS_BYTE) {
            e = BASS_ERROR_ILLPARAM;
            return BASS_QWORD(-1);
        }
        return lib().length(handle, e);
    });
}

const char* BASSAPI BASS_ChannelGetTags(BASS_DWORD handle, BASS_DWORD tags) {
    return guarded<const char*>(nullptr, [&](int& e) { return lib().tags(handle, tags, e); });
}

BASS_DWORD BASSAPI BASS_ChannelGetData(BASS_DWORD handle, void* buffer, BASS_DWORD length) {
    return guarded<BASS_DWORD>(BASS_DWORD(-1), [&](int& e) { return lib().data(handle, buffer, length, e); });
}

BASS_BOOL BASSAPI BASS_ChannelSetAttribute(BASS_DWORD handle, BASS_DWORD attrib, float value) {
    return guarded<BASS_BOOL>(0, [&](int& e) {
        // The two extension attributes are tested first, and only BASS_ATTRIB_VOL reaches the
        // volume setter. Any other id fails with ILLPARAM, so a new attribute needs its own branch
        // placed above the final check.
        if (attrib == BASSX_ATTRIB_STOPFADE) return lib().fadeOutStop(handle, value, e);
        if (attrib == BASSX_ATTRIB_GAIN) return lib().setGainAttribute(handle, value, e);
        if (attrib != BASS_ATTRIB_VOL) {
            e = BASS_ERROR_ILLPARAM;
            return false;
        }
        return lib().setVolumeAttribute(handle, value, e);
    });
}

BASS_BOOL BASSAPI BASS_ChannelGetAttribute(BASS_DWORD handle, BASS_DWORD attrib, float* value) {
    return guarded<BASS_BOOL>(0, [&](int& e) {
        // Reading supports only gain and volume. BASSX_ATTRIB_STOPFADE, although it can be set, is
        // rejected here with ILLPARAM.
        if (attrib == BASSX_ATTRIB_GAIN) return lib().gainAttribute(handle, value, e);
        if (attrib != BASS_ATTRIB_VOL) {
            e = BASS_ERROR_ILLPARAM;
            return false;
        }
        return lib().volumeAttribute(handle, value, e);
    });
}

double BASSAPI BASS_ChannelBytes2Seconds(BASS_DWORD handle, BASS_QWORD pos) {
    return guarded<double>(-1.0, [&](int& e) { return lib().bytesToSeconds(handle, pos, e); });
}

BASS_QWORD BASSAPI BASS_ChannelSeconds2Bytes(BASS_DWORD handle, double pos) {
    return guarded<BASS_QWORD>(BASS_QWORD(-1), [&](int& e) { return lib().secondsToBytes(handle, pos, e); });
}

BASS_BOOL BASSAPI BASSX_ChannelGetStartDelay(HSTREAM handle, double* seconds) {
    return guarded<BASS_BOOL>(0, [&](int& e) { return lib().startDelay(handle, seconds, e); });
}

BASS_BOOL BASSAPI BASSX_ChannelGetStartTimes(HSTREAM handle, BASS_QWORD* requested, BASS_QWORD* firstOutput) {
    return guarded<BASS_BOOL>(0, [&](int& e) {
        // Both out-pointers are checked before the library runs, so a null pointer never reaches
        // startTimes.
        if (!requested || !firstOutput) {
            e = BASS_ERROR_ILLPARAM;
            return false;
        }
        int64_t asked = 0, first = 0;
        // The library writes signed 64-bit values into locals. The caller's variables change only
        // after startTimes succeeds, so on failure they keep what they held.
        if (!lib().startTimes(handle, &asked, &first, e)) return false;
        *requested = BASS_QWORD(asked);
        *firstOutput = BASS_QWORD(first);
        return true;
    });
}

BASS_BOOL BASSAPI BASSX_MeasureLoudness(const char* file, const volatile int* cancel, BASSX_LOUDNESS* result) {
    return guarded<BASS_BOOL>(0, [&](int& e) {
        // Measured for the output that plays it: the initialised device's channels, else a stereo pair.
        int outputChannels = 2;
        BASSX_OUTPUTINFO output{};
        // The probe's error goes to a throwaway variable, so a missing device does not become the
        // measurement's error; e is left for measureLoudness alone. For example, with no
        // initialised device or a reported 0 channels, outputChannels stays at 2.
        if (int ignored = 0; lib().outputInfo(&output, ignored) && output.channels > 0)
            outputChannels = int(output.channels);
        return audiolib::measureLoudness(file, cancel, outputChannels, result, e);
    });
}

BASS_BOOL BASSAPI BASSX_GetOutputInfo(BASSX_OUTPUTINFO* info) {
    // This reports the same output description that loudness measuring reads above to choose its
    // channel count.
    return guarded<BASS_BOOL>(0, [&](int& e) { return lib().outputInfo(info, e); });
}

BASS_BOOL BASSAPI BASSX_IsDeviceLost(void) {
    // A throw here returns 0, so callers cannot tell a failed query from a device that is not lost
    // without checking BASS_LastError.
    return guarded<BASS_BOOL>(0, [&](int& e) { return lib().deviceLost(e); });
}

} // extern "C"
