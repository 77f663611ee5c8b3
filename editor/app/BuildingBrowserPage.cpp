// The browser's page: which slot each position shows, the zones, the steps with the
// auto-repeat of the scroll buttons, the compare buttons and the preview.
#include "BuildingBrowser.h"

#include "EditorControls.h"
#include "FileListWin.h"

#include "framework/core/QNFramework.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/windows/QNWinBitmap.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinLabel.h"

#include <algorithm>

namespace {

// The mathematical remainder: a position before the sequence wraps to its end.
i32 Wrap(i32 value, i32 total) {
    // The % operator keeps the sign of the value: -3 % 7 is -3, which the next line turns into 4.
    // The total must not be zero, so the caller tests that first.
    const i32 r = value % total;
    return r < 0 ? r + total : r;
}

void Enable(cIQNWinBtn* button, bool on) {
    if (button) {
        button->GetWindow()->SetFlags(QNWIN_ENABLED, on);
    }
}

} // namespace

i32 cBuildingBrowser::SlotAtPosition(i32 k) const {
    const i32 total = ShownTotal();
    if (total == 0) {
        return -1;
    }
    // The current slot sits at page position m_currentPosition and the others are laid out around
    // it. With 7 slots, index 0 and current position 3, page position 0 shows Wrap(-3) = 4, and
    // position 3 shows 4 + 3 = 7 wrapped to 0, the current slot. When the page has more positions
    // than there are slots, slots repeat.
    return Wrap(Wrap(m_currentIndex - m_currentPosition, total) + k, total);
}

void cBuildingBrowser::RefreshPage(i32 pressed) {
    const i32 total = ShownTotal();
    m_slotTotal = total;
    if (total == 0) {
        return;
    }
    for (i32 k = 0; k < static_cast<i32>(m_page.size()); ++k) {
        u32 zone = 0;
        u32 index = 0;
        if (!Locate(SlotAtPosition(k), &zone, &index)) {
            continue;
        }
        const sBrowserEntry& slot = m_zones[zone][index];
        sPageControl& control = m_page[k];
        cQNBuffer* picture = slot.keyPicture;
        if (slot.assigned) {
            if (control.compare) {
                control.compare->GetWindow()->Show();
            }
            // The position whose compare button is held down shows the key picture in place of the
            // custom one; a pressed value of -1 matches no position, so a refresh with it brings
            // the custom picture back.
            if (k != pressed && slot.assignedPicture) {
                picture = slot.assignedPicture;
            }
        } else if (control.compare) {
            control.compare->GetWindow()->Hide();
        }
        if (control.picture) {
            control.picture->SetBuffer(picture);
            control.picture->GetWindow()->Invalidate();
        }
    }
    UpdateAssignButton(m_preview.lotSize);
    ShowCurrentSlot();
}

void cBuildingBrowser::ShowCurrentSlot() {
    sBrowserEntry* slot = CurrentSlot();
    if (!slot) {
        return;
    }
    if (m_currentSizeCaption) {
        cQNString size;
        cQNString::Format(&size, "%d x %d", slot->lotSize, slot->lotSize);
        SetCaptionText(m_currentSizeCaption, size, 0);
    }
    if (m_currentNameCaption) {
        SetCaptionText(m_currentNameCaption,
                       slot->assigned ? slot->assignedName : EditorText(0x1D1), 140);
    }
    Enable(m_revert, slot->assigned);
}

void cBuildingBrowser::SetCaptionText(cIQNWinLabel* label, const cQNString& text, i32 maxWidth) {
    cQNString caption = text;
    label->SetCaption(caption);
    label->FitToText();
    cQNWin* window = label->GetWindow();
    // The cap comes after FitToText, which sets the width anew; a maxWidth of 0 means no limit.
    if (maxWidth > 0 && window->GetWidth() > maxWidth) {
        window->SetWidth(maxWidth);
    }
    window->Invalidate();
}

void cBuildingBrowser::UpdateAssignButton(u8 lotSize) {
    sBrowserEntry* slot = CurrentSlot();
    if (m_assign && slot) {
        Enable(m_assign, slot->lotSize == lotSize);
    }
}

void cBuildingBrowser::SelectZone(cQNWin*, u32 tabId) {
    // The subtraction is unsigned, so an id below the first tab wraps to a huge number and fails
    // the same test as one past the fourth tab.
    const u32 zone = tabId - kBrowserZoneTabR;
    if (zone > 3) {
        return;
    }
    // This comes before the early return, so choosing the zone already shown still leaves its tab
    // checked.
    if (m_zoneTabs[zone]) {
        m_zoneTabs[zone]->SetChecked(true);
    }
    // Stays true only when this zone is shown and no other is; then nothing changes and the
    // current slot is kept.
    bool alone = m_zoneShown[zone];
    for (u32 z = 0; z < 4; ++z) {
        alone = alone && (z == zone || !m_zoneShown[z]);
    }
    if (alone) {
        return;
    }
    for (u32 z = 0; z < 4; ++z) {
        m_zoneShown[z] = z == zone;
        if (z != zone && m_zoneTabs[z]) {
            m_zoneTabs[z]->SetChecked(false);
        }
    }
    // The index counts through the shown zones, so the old value would now mean another slot or
    // lie past the end.
    m_currentIndex = 0;
    RefreshPage(-1);
}

i32 cBuildingBrowser::ShownTotal() const {
    i32 total = 0;
    for (u32 z = 0; z < 4; ++z) {
        if (m_zoneShown[z]) {
            total += static_cast<i32>(m_zones[z].size());
        }
    }
    return total;
}

void cBuildingBrowser::StepForward() {
    const i32 total = ShownTotal();
    if (total == 0) {
        return;
    }
    // Only the index moves while m_currentPosition stays, so the strip slides past a fixed place.
    // From the last slot, 6 of 7, the step goes to 0.
    m_currentIndex = m_currentIndex + 1 >= total ? 0 : m_currentIndex + 1;
    RefreshPage(-1);
}

void cBuildingBrowser::StepBack() {
    const i32 total = ShownTotal();
    if (total == 0) {
        return;
    }
    m_currentIndex = m_currentIndex <= 0 ? total - 1 : m_currentIndex - 1;
    RefreshPage(-1);
}

bool cBuildingBrowser::OnHeld(QNWord word) {
    const u32 id = static_cast<u32>(word);
    cIQNWinBtn* button = nullptr;
    if (id == kBrowserForwardButton) {
        button = m_forward;
    } else if (id == kBrowserBackButton) {
        button = m_back;
    } else if (id >= kBrowserCompareButton && id < kBrowserCompareButton + m_page.size()) {
        button = m_page[id - kBrowserCompareButton].compare;
    }
    return OnHeldState(id, button && button->TestStyle(QNBTN_PRESSED));
}

bool cBuildingBrowser::OnHeldState(u32 id, bool down) {
    if (id == kBrowserForwardButton || id == kBrowserBackButton) {
        bool& held = id == kBrowserForwardButton ? m_forwardHeld : m_backHeld;
        if (down) {
            if (id == kBrowserForwardButton) {
                StepForward();
            } else {
                StepBack();
            }
            // The press has already stepped once. The stepped flag outlasts the release, because
            // OnScrollClick reads it to keep the click from stepping again, and the timer restarts
            // with the full initial delay so that a new press does not inherit a shortened one.
            held = true;
            (id == kBrowserForwardButton ? m_forwardStepped : m_backStepped) = true;
            StopTimer();
            m_delay = m_initialDelay;
            StartTimer(m_delay);
        } else {
            // The timer is left running; its next expiry finds neither button held and stops it.
            held = false;
        }
        return true;
    }
    if (id >= kBrowserCompareButton && id < kBrowserCompareButton + m_page.size()) {
        RefreshPage(down ? static_cast<i32>(id - kBrowserCompareButton) : -1);
        return true;
    }
    return false;
}

// The held state is read when its notification arrives: a click quicker than that finds
// the button up again and steps only here, once.
bool cBuildingBrowser::OnScrollClick(u32 id) {
    bool& stepped = id == kBrowserForwardButton ? m_forwardStepped : m_backStepped;
    if (!stepped) {
        if (id == kBrowserForwardButton) {
            StepForward();
        } else {
            StepBack();
        }
    }
    // Cleared so that a later click whose press was not seen held steps by itself.
    stepped = false;
    return true;
}

void cBuildingBrowser::SetPageForTesting(i32 n) {
    ReleasePanel();
    m_slotCount = n;
    m_currentPosition = n / 2 + n % 2;
    m_page.assign(static_cast<size_t>(std::max(0, n)), sPageControl{});
}

void cBuildingBrowser::OnAutoScrollTimer() {
    // An expiry posted before the panel went finds nothing to scroll.
    if (m_page.empty()) {
        return;
    }
    if (m_forwardHeld) {
        StepForward();
    } else if (m_backHeld) {
        StepBack();
    } else {
        StopTimer();
        return;
    }
    // Each repeat shortens the wait by (500 - 200) / 5 = 60 with the initial values, so it runs
    // 500, 440, 380, 320, 260, 200 and stays there. The values are unsigned: a subtraction that
    // passes below zero comes out above m_initialDelay, and the test sets it to the minimum.
    if (m_delay > m_minimumDelay) {
        m_delay -= (m_initialDelay - m_minimumDelay) / 5;
        if (m_delay > m_initialDelay || m_delay < m_minimumDelay) {
            m_delay = m_minimumDelay;
        }
    }
    // The timer is one-shot, so the repeat goes on only because each expiry starts the next.
    StartTimer(m_delay);
}

void cBuildingBrowser::OnTimer(QNWord) {
    // The timer thread only posts; the step runs where the message is delivered.
    if (cQNMessageServer* server = EditorMessageServer()) {
        const sQNMessage expiry{kBrowserAutoScrollMessage, 0, 0, 0};
        server->Post(&expiry);
    }
}

void cBuildingBrowser::StartTimer(u32 delay) {
    m_timer.StartOneShot(delay);
}

void cBuildingBrowser::StopTimer() {
    m_timer.Stop();
}

void cBuildingBrowser::OnFileListChoice() {
    if (!m_fileList) {
        return;
    }
    cIQNString* chosen = m_fileList->GetPath();
    cQNString path(chosen);
    // Choosing the same file again does not read it again, and a file that fails to load leaves
    // both the chosen path and the preview as they were.
    if (path.Text() == m_chosenPath.Text() || !LoadPreview(path)) {
        return;
    }
    m_chosenPath = path;
    ShowPreview();
}

void cBuildingBrowser::ShowPreview() {
    if (!m_previewPicture) {
        return;
    }
    m_previewPicture->SetBuffer(m_preview.thumbnail);
    m_previewPicture->GetWindow()->Invalidate();
    if (m_previewSizeCaption) {
        cQNString size;
        cQNString::Format(&size, "%d x %d", m_preview.lotSize, m_preview.lotSize);
        SetCaptionText(m_previewSizeCaption, size, 0);
    }
    UpdateAssignButton(m_preview.lotSize);
    if (m_previewNameCaption) {
        SetCaptionText(m_previewNameCaption, m_preview.name, 220);
    }
}

cQNBuffer* cBuildingBrowser::GetPagePicture(i32 k) const {
    if (k < 0 || k >= static_cast<i32>(m_page.size()) || !m_page[k].picture) {
        return nullptr;
    }
    // The picture is read from the control and not from the slot, so it tells what the page really
    // shows, a held compare button included.
    return static_cast<cQNWinBitmap*>(m_page[k].picture->GetWindow())->GetBuffer();
}

bool cBuildingBrowser::IsCompareShown(i32 k) const {
    return k >= 0 && k < static_cast<i32>(m_page.size()) && m_page[k].compare &&
           m_page[k].compare->GetWindow()->IsVisible();
}
