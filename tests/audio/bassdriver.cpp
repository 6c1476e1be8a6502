// Drives bass.dll from a script of commands given on the command line, one
// per argument group separated by ";", and prints one line per command with
// its results, for the audio tests and by hand:
//   bassdriver init -1 ; create C:\a.wav ; play ; sleep 500 ; stop
// Every line carries "written=" (frames handed to the device so far), which
// lets a test find in the captured output the moment a command was made.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bass.h"

namespace {

// The stream that every channel command acts on. create, createmem, url and handle replace it
// without freeing the old one. While it is 0, report prints pos=0.
HSTREAM current = 0;
// Kept at namespace scope so the bytes given to the memory stream stay alive after run returns.
// The next createmem reassigns them.
std::vector<char> memoryBlock;

// Returns the frame count from BASSX_GetOutputInfo, or 0 when that call fails.
unsigned long long written() {
    BASSX_OUTPUTINFO info{};
    return BASSX_GetOutputInfo(&info) ? info.framesWritten : 0;
}

// The first call gets the size including the terminating null, so the string is sized n-1 and the
// second call writes its null into std::string's own terminator slot. For example, L"ab" gives n=3
// and a string of size 2; an empty argument gives n=1 and skips the second call.
std::string utf8Arg(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

// The reverse of utf8Arg with the same sizing rule, for paths passed to the wide Windows file
// calls.
std::wstring widePath(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring w(size_t(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
    return w;
}

// Walks a snapshot of all threads in the system and counts the ones owned by this process. dwSize
// must be set before Thread32First. Returns 0 if no snapshot can be taken.
DWORD threadCount() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 te{};
    te.dwSize = sizeof(te);
    DWORD n = 0;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
        if (te.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    CloseHandle(snap);
    return n;
}

// If either query fails, its field stays at the zero it was initialised to. The extended counters
// are passed through a cast to the base struct, and sizeof(mem) tells the call which form it got.
void printResources(const char* tag) {
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    PROCESS_MEMORY_COUNTERS_EX mem{};
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&mem), sizeof(mem));
    std::printf("%s handles=%lu threads=%lu private=%llu\n", tag, handles, threadCount(),
                (unsigned long long)mem.PrivateUsage);
}

// Polls the current stream every 5 ms until it is neither playing nor stalled, and returns false
// once timeoutMs has passed. Unsigned tick subtraction keeps the elapsed time right across a
// GetTickCount wrap.
bool waitInactive(int timeoutMs) {
    const DWORD start = GetTickCount();
    while (BASS_ChannelIsActive(current) == BASS_ACTIVE_PLAYING ||
           BASS_ChannelIsActive(current) == BASS_ACTIVE_STALLED) {
        if (int(GetTickCount() - start) > timeoutMs) return false;
        Sleep(5);
    }
    return true;
}

// Runs one command; returns false to abort the script.
bool run(const std::vector<std::string>& c) {
    const std::string& cmd = c[0];
    // arg gives word i, or def when the word is missing. num parses it with strtod, so text that
    // is not a number becomes 0.
    auto arg = [&](size_t i, const char* def = "0") { return i < c.size() ? c[i] : std::string(def); };
    auto num = [&](size_t i, const char* def = "0") { return std::strtod(arg(i, def).c_str(), nullptr); };
    // Reads the error code before anything else, because the later written() and position calls
    // could overwrite it. Then it prints the command name, the fields, err, written and the byte
    // position of current.
    auto report = [&](const char* fmt, auto... values) {
        const int err = BASS_LastError();
        std::printf("%s ", cmd.c_str());
        std::printf(fmt, values...);
        std::printf(" err=%d written=%llu pos=%llu\n", err, written(),
                    current ? (unsigned long long)BASS_ChannelGetPosition(current, BASS_POS_BYTE) : 0ull);
    };
    if (cmd == "init") {
        // A missing argument means -1, the default device. The line is printed by hand so that it
        // can show the chosen device in place of pos.
        const BOOL ok = BASS_Init(int(num(1, "-1")), 44100, 0, nullptr, nullptr);
        const int err = BASS_LastError();
        std::printf("init ok=%d device=%d err=%d written=%llu\n", ok, int(BASS_GetDevice()), err, written());
    } else if (cmd == "free") {
        report("ok=%d", BASS_Free());
    } else if (cmd == "initname") {
        // The device listed under a name, wherever the system puts it.
        int device = -1;
        // Scans device numbers from 1 until a name matches or BASS_GetDeviceInfo fails past the
        // last device. If nothing matches, device stays -1, BASS_Init is skipped and ok=0.
        for (DWORD n = 1; device < 0; ++n) {
            BASS_DEVICEINFO info{};
            if (!BASS_GetDeviceInfo(n, &info)) break;
            if (arg(1) == info.name) device = int(n);
        }
        const BOOL ok = device > 0 && BASS_Init(device, 44100, 0, nullptr, nullptr);
        const int err = BASS_LastError();
        std::printf("initname ok=%d device=%d err=%d written=%llu\n", ok, int(BASS_GetDevice()), err, written());
    } else if (cmd == "lost") {
        report("lost=%d device=%d", BASSX_IsDeviceLost(), int(BASS_GetDevice()));
    } else if (cmd == "signal") {
        // Tells a waiting test that the script got here: creates the file.
        std::FILE* f = std::fopen(arg(1).c_str(), "wb");
        // Creating the file is the signal; the handle is closed at once.
        if (f) std::fclose(f);
        report("ok=%d", f != nullptr);
    } else if (cmd == "waitfile") {
        // Waits for a test to create the file (its answer to a signal).
        const DWORD start = GetTickCount();
        const std::wstring path = widePath(arg(1));
        bool seen = false;
        // seen is assigned inside the condition, so after the loop it tells whether the file
        // appeared rather than the time ran out. The timeout, 60000 ms by default, is parsed again
        // on every pass.
        while (!(seen = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) &&
               int(GetTickCount() - start) < int(num(2, "60000")))
            Sleep(5);
        report("seen=%d", seen);
    } else if (cmd == "waitlost") {
        // Waits until the device is reported lost (1) or back (0).
        const DWORD start = GetTickCount();
        // Defaults: wait for lost=1, give up after 10000 ms. The line shows the final state and
        // the time waited, whether or not the state matched.
        const int want = int(num(1, "1"));
        while (BASSX_IsDeviceLost() != want && int(GetTickCount() - start) < int(num(2, "10000")))
            Sleep(5);
        report("lost=%d ms=%lu", BASSX_IsDeviceLost(), GetTickCount() - start);
    } else if (cmd == "device") {
        report("device=%d", int(BASS_GetDevice()));
    } else if (cmd == "info") {
        BASS_DEVICEINFO info{};
        const BOOL ok = BASS_GetDeviceInfo(DWORD(num(1)), &info);
        // On failure, flags prints 0 and name prints empty, instead of whatever the struct holds.
        report("ok=%d flags=%lu name=%s", ok, ok ? (unsigned long)info.flags : 0ul, ok ? info.name : "");
    } else if (cmd == "output") {
        BASSX_OUTPUTINFO o{};
        const BOOL ok = BASSX_GetOutputInfo(&o);
        report("ok=%d rate=%lu channels=%lu period=%lu buffer=%lu deviceUnderruns=%lu streamUnderruns=%lu "
               "queue=%lu queueGrowths=%lu worstLateUs=%lu replayed=%lu "
               "lossUnseenUs=%lu",
               ok, (unsigned long)o.rate, (unsigned long)o.channels, (unsigned long)o.periodFrames,
               (unsigned long)o.bufferFrames, (unsigned long)o.deviceUnderruns, (unsigned long)o.streamUnderruns,
               (unsigned long)o.queueFrames, (unsigned long)o.queueGrowths, (unsigned long)o.worstLateUs,
               (unsigned long)o.replayedFrames, (unsigned long)o.lossUnseenUs);
    } else if (cmd == "create") {
        // Offset 0 and length 0 open the whole file, whose path is given as an 8-bit string.
        current = BASS_StreamCreateFile(FALSE, arg(1).c_str(), 0, 0, 0);
        report("handle=%lu", (unsigned long)current);
    } else if (cmd == "createmem") {
        std::ifstream in(arg(1), std::ios::binary);
        // A file that is missing or unreadable leaves the vector empty, and the failure then shows
        // in handle and err.
        memoryBlock.assign(std::istreambuf_iterator<char>(in), {});
        current = BASS_StreamCreateFile(TRUE, memoryBlock.data(), 0, memoryBlock.size(), 0);
        report("handle=%lu", (unsigned long)current);
    } else if (cmd == "url") {
        current = BASS_StreamCreateURL(arg(1).c_str(), 0, 0, nullptr, nullptr);
        report("handle=%lu", (unsigned long)current);
    } else if (cmd == "play") {
        // The default argument 1 restarts from the beginning; "play 0" resumes from the current
        // position.
        report("ok=%d", BASS_ChannelPlay(current, int(num(1, "1"))));
    } else if (cmd == "pause") {
        report("ok=%d", BASS_ChannelPause(current));
    } else if (cmd == "stop") {
        report("ok=%d", BASS_ChannelStop(current));
    } else if (cmd == "streamfree") {
        report("ok=%d", BASS_StreamFree(current));
    } else if (cmd == "active") {
        report("active=%lu", (unsigned long)BASS_ChannelIsActive(current));
    } else if (cmd == "pos") {
        report("pos=%llu", (unsigned long long)BASS_ChannelGetPosition(current, BASS_POS_BYTE));
    } else if (cmd == "len") {
        const BASS_QWORD len = BASS_ChannelGetLength(current, BASS_POS_BYTE);
        const int err = BASS_LastError();
        std::printf("len len=%llu seconds=%.6f err=%d\n", (unsigned long long)len,
                    BASS_ChannelBytes2Seconds(current, len), err);
    } else if (cmd == "seek") {
        report("ok=%d", BASS_ChannelSetPosition(current, BASS_QWORD(num(1)), BASS_POS_BYTE));
    } else if (cmd == "vol") {
        // The position just before the change too: this thread may be held up between the two.
        const unsigned long long before = current ? BASS_ChannelGetPosition(current, BASS_POS_BYTE) : 0;
        // The position is taken before this call, so a test can see where the change landed even
        // if this thread was held up.
        const BOOL ok = BASS_ChannelSetAttribute(current, BASS_ATTRIB_VOL, float(num(1)));
        report("ok=%d before=%llu", ok, before);
    } else if (cmd == "gain") {
        report("ok=%d", BASS_ChannelSetAttribute(current, BASSX_ATTRIB_GAIN, float(num(1))));
    } else if (cmd == "getgain") {
        float v = -1;
        const BOOL ok = BASS_ChannelGetAttribute(current, BASSX_ATTRIB_GAIN, &v);
        // v starts at -1, so a value the call did not fill in prints as -1.
        report("ok=%d db=%.4f", ok, v);
    } else if (cmd == "measure") {
        BASSX_LOUDNESS l{};
        const BOOL ok = BASSX_MeasureLoudness(arg(1).c_str(), nullptr, &l);
        report("ok=%d lufs=%.3f peak=%.3f seconds=%.3f", ok, l.integrated, l.truePeak, l.seconds);
    } else if (cmd == "getvol") {
        float v = -1;
        const BOOL ok = BASS_ChannelGetAttribute(current, BASS_ATTRIB_VOL, &v);
        report("ok=%d vol=%.4f", ok, v);
    } else if (cmd == "master") {
        report("ok=%d", BASS_SetVolume(float(num(1))));
    } else if (cmd == "getmaster") {
        report("vol=%.4f", BASS_GetVolume());
    } else if (cmd == "tags") {
        const char* t = BASS_ChannelGetTags(current, BASS_TAG_ID3);
        // Skips the three-byte "TAG" marker that opens an ID3v1 block, so the text starts at the
        // title.
        report("present=%d text=%s", t != nullptr, t ? t + 3 : "");
    } else if (cmd == "fft") {
        float v[128] = {};
        // FFT256 fills 128 floats. The search starts from bin 0 and keeps the lower bin on ties,
        // so silence reports peak=0.
        const DWORD r = BASS_ChannelGetData(current, v, BASS_DATA_FFT256);
        int peak = 0;
        for (int i = 1; i < 128; ++i)
            if (v[i] > v[peak]) peak = i;
        report("result=%ld peak=%d value=%.4f", long(r), peak, v[peak]);
    } else if (cmd == "decode") {
        // Every decoded byte of a stream that is not playing (or the first
        // `limit` bytes), into a raw file.
        std::FILE* f = std::fopen(arg(1).c_str(), "wb");
        std::vector<char> buf(65536);
        unsigned long long total = 0;
        // A limit of 0 or less means decode until the stream ends.
        const double limit = num(2, "0");
        // The limit is checked only between chunks, so the total can pass it by up to one
        // 65536-byte read. For example, with limit 100000 and two full reads, 131072 bytes are
        // written.
        while (limit <= 0 || double(total) < limit) {
            const DWORD got = BASS_ChannelGetData(current, buf.data(), DWORD(buf.size()));
            // -1 is the error return and 0 means no more data; either ends the loop.
            if (got == DWORD(-1) || got == 0) break;
            // If the file cannot be opened, the data is still decoded and counted.
            if (f) std::fwrite(buf.data(), 1, got, f);
            total += got;
        }
        if (f) std::fclose(f);
        report("bytes=%llu", total);
    } else if (cmd == "sleep") {
        Sleep(DWORD(num(1)));
        report("ms=%d", int(num(1)));
    } else if (cmd == "waitend") {
        // The default timeout is 30000 ms; ended=0 means the stream was still playing or stalled
        // when the time ran out.
        report("ended=%d", waitInactive(int(num(1, "30000"))));
    } else if (cmd == "delay") {
        double s = -1;
        // s starts at -1 so that an unset value prints as -1.
        const BOOL ok = BASSX_ChannelGetStartDelay(current, &s);
        report("ok=%d seconds=%.6f", ok, s);
    } else if (cmd == "resources") {
        printResources("resources");
    } else if (cmd == "loop") {
        // Create, play and free the same clip N times.
        const int n = int(num(1));
        int failures = 0;
        for (int i = 0; i < n; ++i) {
            HSTREAM h = BASS_StreamCreateFile(FALSE, arg(2).c_str(), 0, 0, 0);
            // A create that fails and a play that fails each count as one failure for that pass.
            if (!h || !BASS_ChannelPlay(h, TRUE)) ++failures;
            BASS_StreamFree(h);
        }
        report("n=%d failures=%d", n, failures);
    } else if (cmd == "initloop") {
        const int n = int(num(1));
        int failures = 0;
        for (int i = 0; i < n; ++i) {
            // A failed init and a failed free are counted apart, so failures can reach 2n. The
            // optional stream is not freed here and is left for BASS_Free.
            if (!BASS_Init(int(num(2, "-1")), 44100, 0, nullptr, nullptr)) ++failures;
            HSTREAM h = c.size() > 3 ? BASS_StreamCreateFile(FALSE, arg(3).c_str(), 0, 0, 0) : 0;
            if (h) BASS_ChannelPlay(h, TRUE);
            if (!BASS_Free()) ++failures;
        }
        report("n=%d failures=%d", n, failures);
    } else if (cmd == "s2b") {
        report("bytes=%lld", (long long)BASS_ChannelSeconds2Bytes(current, num(1)));
    } else if (cmd == "b2s") {
        report("seconds=%.6f", BASS_ChannelBytes2Seconds(current, BASS_QWORD(num(1))));
    } else if (cmd == "handle") {
        // Lets a script aim later commands at any handle number, such as one printed earlier by
        // create.
        current = HSTREAM(num(1));
        report("handle=%lu", (unsigned long)current);
    } else if (cmd == "lock") {
        // Another writer takes an exclusive lock on the whole file.
        static HANDLE locked = INVALID_HANDLE_VALUE;
        const std::wstring path = widePath(arg(1));
        // Sharing is fully open, so other opens still succeed and only the byte-range lock stands
        // in their way. OPEN_EXISTING fails on a missing file.
        locked = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             0, nullptr);
        OVERLAPPED all{};
        // The zeroed OVERLAPPED puts the offset at 0, and MAXDWORD for both halves of the length
        // covers the whole file. FAIL_IMMEDIATELY returns at once instead of waiting for a lock
        // held elsewhere.
        const BOOL ok = locked != INVALID_HANDLE_VALUE &&
                        LockFileEx(locked, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                                   MAXDWORD, &all);
        report("ok=%d", ok);
    } else if (cmd == "delete") {
        report("ok=%d", DeleteFileW(widePath(arg(1)).c_str()));
    } else if (cmd == "exit") {
        // Ends the script without printing anything.
        return false;
    } else {
        std::printf("unknown command %s\n", cmd.c_str());
        // An unknown command prints a line and stops the rest of the script.
        return false;
    }
    // Flushed after every command, so a test reading the output sees each line when it happens.
    std::fflush(stdout);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    // Starts with one empty group, and each ";" opens a new one. For example, "init -1 ; play"
    // becomes {{"init","-1"},{"play"}}, while doubled or trailing ";" leave empty groups.
    std::vector<std::vector<std::string>> script(1);
    for (int i = 1; i < argc; ++i) {
        std::string a = utf8Arg(argv[i]);
        if (a == ";") {
            script.emplace_back();
        } else {
            script.back().push_back(a);
        }
    }
    for (const auto& c : script)
        if (!c.empty() && !run(c)) break;
    std::fflush(stdout);
    return 0;
}
