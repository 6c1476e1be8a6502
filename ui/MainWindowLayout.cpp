/*
 * Builds the main window's control list once and wraps it in a static WindowSpec. buildControls
 * appends the controls in order: labels, the six-page tab control, the board buttons as children
 * of its pages, the sliders, the stop button, the option row, the bottom group with its buttons
 * and badges, a hidden label and a timer. addBoardButtons looks up each button's geometry by its
 * number in layout order. The names it builds are kept in static storage because the specs refer
 * to them.
 */
#include "ui/MainWindowLayout.h"

#include "board/Catalogue.h"
#include "ui/BoardLayout.h"
#include "ui/ResourceIds.h"

#include <string>
#include <utility>
#include <vector>

namespace ui {
namespace {

using rt::ControlKind;
using rt::ControlSpec;

// 宋体, 9 pt bold, GB2312 character set.
constexpr rt::FontSpec kStopFont{L"宋体", -12, 700, 134};

// This is a linear search. A number that is not found takes the first button's place.
const BoardButton& placeOf(std::span<const BoardButton> buttons, int number) {
    for (const BoardButton& b : buttons)
        if (b.number == number) return b;
    return buttons.front();
}

// The board's buttons are children of the tab control, in layout order.
void addBoardButtons(std::vector<ControlSpec>& c) {
    // buildControls is called only from mainWindowLayout's static initialisation, so names is
    // filled once.
    static std::vector<std::wstring> names;
    names.reserve(clipLayoutOrder().size() + customLayoutOrder().size()); // views into it must stay valid
    for (int n : clipLayoutOrder()) {
        const BoardButton& b = placeOf(clipButtons(), n);
        // For example, n = 3 gives "按钮_音效3".
        names.push_back(L"按钮_音效" + std::to_wstring(n));
        // Board pages are numbered from 1 and tab pages from 0, so page 1 lands on tab page 0. The
        // parent name matches the tab control below.
        c.push_back({ControlKind::PushButton, names.back(), b.x, b.y, b.width, b.height, board::captionOf(n),
                     rt::kTabStop, L"高级选择夹1", b.page - 1});
    }
    for (int k : customLayoutOrder()) {
        const BoardButton& b = placeOf(customButtons(), k);
        names.push_back(L"按钮_自定义音效_" + std::to_wstring(k));
        c.push_back({ControlKind::PushButton, names.back(), b.x, b.y, b.width, b.height, L"自定义", rt::kTabStop,
                     L"高级选择夹1", b.page - 1});
    }
}

std::vector<ControlSpec> buildControls() {
    using enum rt::ControlKind;
    constexpr uint32_t tab = rt::kTabStop;
    std::vector<ControlSpec> c;
    c.push_back({Label, L"标签1", 16, 72, 456, 42, L"按钮组"});
    // The text holds six '|'-separated page titles, matching pages = 6.
    ControlSpec board{TabControl, L"高级选择夹1", 16, 88, 440, 360,
                      L"主持人专用|MC喊麦专用|搞笑类音效|人物类音效|生活类音效|自定义音效"};
    board.pages = 6;
    c.push_back(board);
    addBoardButtons(c);
    c.push_back({Label, L"标签2", 16, 460, 80, 14, L"透明皮肤选择："});
    ControlSpec transparency{TrackBar, L"滑块条2", 104, 460, 248, 16, L"", tab};
    // The range 0 to 255 is the opacity the skin code applies. Its stored default is 255.
    transparency.rangeMax = 255;
    c.push_back(transparency);
    ControlSpec stop{PushButton, board::kStopButton, 368, 464, 88, 64, L"停止播放", tab};
    stop.font = &kStopFont;
    c.push_back(stop);
    c.push_back({Label, L"标签4", 16, 491, 80, 14, L"输出通道选择："});
    c.push_back({DropDownList, L"组合框1", 104, 488, 248, 20, L"", tab});
    c.push_back({Label, L"标签12", 16, 519, 78, 16, L"输出音量大小："});
    ControlSpec volume{TrackBar, L"滑块条1", 104, 520, 248, 16, L"", tab};
    // The volume runs from 0 to 100 and starts at full.
    volume.rangeMax = 100;
    volume.position = 100;
    c.push_back(volume);
    c.push_back({PushButton, L"按钮3", 16, 552, 40, 24, L"←", tab});
    c.push_back({CheckBox, L"选择框1", 80, 552, 144, 24, L"靠边时自动隐藏软件", tab});
    c.push_back({RadioButton, L"单选框1", 232, 552, 88, 24, L"总在最前", tab});
    c.push_back({RadioButton, L"单选框2", 328, 552, 80, 24, L"取消最前", tab});
    c.push_back({PushButton, L"按钮4", 424, 552, 40, 24, L"→", tab});
    // At x -24 and 512 wide, the group box reaches from -24 to 488, past both edges of the
    // 472-wide window.
    c.push_back({GroupBox, L"分组框1", -24, 584, 512, 56, L""});
    // These coordinates are relative to 分组框1, their named parent.
    c.push_back({PushButton, L"按钮1", 40, 16, 128, 36, L"官方淘宝", tab, L"分组框1"});
    c.push_back({PushButton, L"按钮2", 176, 16, 128, 36, L"官方网站", tab, L"分组框1"});
    // Two picture boxes share the badge bitmap and show a hand cursor.
    for (auto [name, x] : {std::pair{L"图片框1", 296}, std::pair{L"图片框3", 384}}) {
        ControlSpec badge{PictureBox, name, x, 608, 74, 22, L"", rt::kHandCursor};
        badge.imageResource = SB_RES_CONTACT_BADGE;
        c.push_back(badge);
    }
    // At x 872 the label lies outside the 472-wide window, and it is also hidden.
    c.push_back({Label, L"标签_热键", 872, 24, 32, 40, L"快捷键", rt::kHidden});
    ControlSpec timer{Timer, L"时钟1"};
    timer.rangeMax = 100;
    c.push_back(timer);
    return c;
}

} // namespace

const rt::WindowSpec& mainWindowLayout() {
    // The vector is built on the first call. The spec's controls refer to it, so it must stay
    // static.
    static const std::vector<ControlSpec> controls = buildControls();
    static const rt::WindowSpec spec{
        .name = L"MainWindow",
        .id = kMainWindowId,
        .width = 472,
        .height = 658,
        .caption = kMainWindowCaption,
        .minimizeBox = true,
        .maximizeBox = false,
        .frameless = true,
        .controls = controls,
    };
    return spec;
}

} // namespace ui
