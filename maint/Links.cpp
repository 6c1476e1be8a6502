#include "maint/Links.h"

#include "runtime/Shell.h"

#include <windows.h>

#include <cstdio>
#include <iterator>
#include <string>

namespace maint {
namespace {

// Nobody sees this on a desktop; under a test harness it tells a click that
// was taken from an address the system would not open.
void reportUnopened(const std::wstring& address) {
    std::fprintf(stderr, "the address %ls could not be opened (error %lu)\n", address.c_str(), GetLastError());
    std::fflush(stderr);
}

void openInBrowser(std::wstring_view address) {
    const std::wstring a(address);
    if (!rt::shellExecute(nullptr, nullptr, a.c_str(), L"", SW_SHOWNORMAL)) reportUnopened(a);
}

} // namespace

void openWebSite() noexcept { openInBrowser(kWebSiteAddress); }

void openShopPage() noexcept { openInBrowser(kShopAddress); }

void openContactLink(int account) noexcept {
    if (account < 0 || account >= static_cast<int>(std::size(kContactAddresses))) return;
    const std::wstring a(kContactAddresses[account]);
    // Messaging clients of old opened their chat through a running browser
    // window when there was one; giving it as owner keeps that working.
    HWND owner = FindWindowW(nullptr, L"Microsoft Internet Explorer");
    if (!rt::shellExecute(owner, L"open", a.c_str(), nullptr, SW_SHOWNORMAL)) reportUnopened(a);
}

} // namespace maint
