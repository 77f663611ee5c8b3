// The toolkit's candidate window: one page of the input method's candidate list, the
// selected candidate on white, optionally numbered.
#pragma once

#include "QNWinLabel.h"

#include "platform/PlatTypes.h"

#include <vector>

// The record's fixed fields; the offsets follow them.
enum : u32 {
    kQNCandidateHeader = 24,
    kQNCandidateReadingStyle = 1,
};

class cQNWinIMECandidates : public cQNWinLabel {
public:
    cQNWinIMECandidates();

    bool Draw() override;

    // Reads the lists of the mask's bits; the last one read is kept.
    void Update(plat::WindowHandle window, u32 mask);
    void Open();
    void Close();
    void SetNumbered(bool on) { m_numbered = on; }
    bool IsNumbered() const { return m_numbered; }

    // The list held (empty: none), in the system's record layout.
    const std::vector<u8>& GetList() const { return m_list; }
    void SetListForTesting(const std::vector<u8>& list) { m_list = list; }

private:
    std::vector<u8> m_list;
    bool m_numbered = false;
};
