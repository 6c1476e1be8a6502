#include "maint/Links.h"

#include "runtime/Shell.h"

#include <windows.h>

#include <iterator>
#include <string>

namespace maint {
namespace {

void openInBrowser(std::wstring_view address) {
    const std::wstring a(address);
    rt::shellExecute(nullptr, nullptr, a.c_str(), L"", SW_SHOWNORMAL);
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
    rt::shellExecute(owner, L"open", a.c_str(), nullptr, SW_SHOWNORMAL);
}

} // namespace maint
