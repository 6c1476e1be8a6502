#include "skin/Props.h"

#include <array>
#include <cstdint>
#include <cwchar>
#include <optional>

#include "runtime/WindowTable.h"

namespace skin {
namespace {

// Only properties that no one but the engine sets are kept: a copy of one that
// others may change could go stale.
constexpr std::array<const wchar_t*, 9> kKept = {L"Hw_lbID", L"Hw_FuID", L"Hw_hProc", L"Kj_lbID", L"Kj_FuID",
                                                 L"Kj_hProc", L"Kj_Ztys", L"Kj_dxjb", L"Mb_zpf"};

int keptIndex(const wchar_t* name) {
    if (!name || IS_INTRESOURCE(name)) return -1;
    for (size_t i = 0; i < kKept.size(); ++i)
        if (std::wcscmp(name, kKept[i]) == 0) return static_cast<int>(i);
    return -1;
}

struct Kept {
    std::array<HANDLE, kKept.size()> values{};
    std::uint32_t present = 0; // bit i: the window holds the property, with values[i]
};

class Copies {
  public:
    // False when the window does not hold the property.
    bool find(HWND hwnd, int i, HANDLE& value) const {
        const std::optional<Kept> k = windows_.find(hwnd);
        if (!k || !(k->present & (1u << i))) return false;
        value = k->values[static_cast<size_t>(i)];
        return true;
    }
    void keep(HWND hwnd, int i, HANDLE value) {
        windows_.update(hwnd, [i, value](Kept& k) {
            k.values[static_cast<size_t>(i)] = value;
            k.present |= 1u << i;
        });
    }
    void drop(HWND hwnd, int i) {
        windows_.update(hwnd, [i](Kept& k) { k.present &= ~(1u << i); });
    }
    void forget(HWND hwnd) { windows_.erase(hwnd); }

  private:
    rt::WindowTable<Kept> windows_;
};

Copies& copies() {
    static Copies c;
    return c;
}

} // namespace

// Kept names are set and removed only through these three, so a window this process never gave one to
// holds none: that answer needs no look at the window server either (a start asked it for about a
// hundred and twenty such nothings, each a round trip).

bool setProp(HWND hwnd, const wchar_t* name, HANDLE value) {
    const int i = keptIndex(name);
    if (i < 0 || !hwnd) return SetPropW(hwnd, name, value) != FALSE;
    // Refused, the window keeps what it held, and so does the copy.
    if (!SetPropW(hwnd, name, value)) return false;
    copies().keep(hwnd, i, value);
    return true;
}

HANDLE prop(HWND hwnd, const wchar_t* name) {
    const int i = keptIndex(name);
    if (i < 0 || !hwnd) return GetPropW(hwnd, name);
    HANDLE value = nullptr;
    copies().find(hwnd, i, value);
    return value;
}

HANDLE removeProp(HWND hwnd, const wchar_t* name) {
    const int i = keptIndex(name);
    if (i < 0 || !hwnd) return RemovePropW(hwnd, name);
    if (HANDLE held = nullptr; !copies().find(hwnd, i, held)) return nullptr;
    // What the window really held is answered, so a brush is deleted only when it was there.
    HANDLE old = RemovePropW(hwnd, name);
    copies().drop(hwnd, i);
    return old;
}

void forgetProps(HWND hwnd) { copies().forget(hwnd); }

LRESULT callPreviousProc(HWND hwnd, const wchar_t* procName, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto previous = reinterpret_cast<WNDPROC>(prop(hwnd, procName));
    const LRESULT result =
        previous ? CallWindowProcW(previous, hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
    // A handle can be given to a new window once this one is gone.
    if (msg == WM_NCDESTROY) forgetProps(hwnd);
    return result;
}

} // namespace skin
