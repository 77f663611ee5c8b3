// The framework's language manager: the nineteen languages, which of them the
// installation offers, the current one, and the formatter that follows it.
#pragma once

#include "QNLocaleFormatter.h"
#include "QNString.h"
#include "QNUnknown.h"

#include <set>

// The id cQNLocale::QueryInterface accepts besides that of cIQNUnknown; a successful query adds a
// reference that the caller has to release.
enum : u32 { kIID_IQNLocale = 0x0054B7D5 };

// Language codes 1 to 19; 0 stands for the current language.
enum : u32 {
    // These values index the name table in QNLocale.cpp and the settings and name tables used by
    // QNLocaleFormatter.cpp, so their order and the tables' order must change together.
    kQNLanguageEnglish = 1,
    kQNLanguageEnglishUK = 2,
    kQNLanguageFrench = 3,
    kQNLanguageGerman = 4,
    kQNLanguageItalian = 5,
    kQNLanguageSpanish = 6,
    kQNLanguageDutch = 7,
    kQNLanguageDanish = 8,
    kQNLanguageSwedish = 9,
    kQNLanguageNorwegian = 10,
    kQNLanguageFinnish = 11,
    kQNLanguageHebrew = 12,
    kQNLanguageRussian = 13,
    kQNLanguagePortuguese = 14,
    kQNLanguageJapanese = 15,
    kQNLanguagePolish = 16,
    kQNLanguageSimplifiedChinese = 17,
    kQNLanguageTraditionalChinese = 18,
    kQNLanguageThai = 19,
    kQNLanguageCount = 20, // codes from here on are no language
};

class cIQNLocale : public cIQNUnknown {
public:
    virtual bool Reserved1() = 0;
    virtual bool Reserved2() = 0;
    virtual void AddAvailableLanguage(u32 code) = 0;
    // Does not affect the current language, even when that is the one removed.
    virtual void RemoveAvailableLanguage(u32 code) = 0;
    // Needs an exact match on the whole id, so any sort bits must be masked off first, as
    // LanguageFromSystem does.
    virtual u32 LanguageFromLCID(u32 lcid) = 0;
    virtual u32 GetLanguage() = 0;
    // Here 0 means English, not the current language. An unavailable code answers false and
    // changes nothing.
    virtual bool SetLanguage(u32 code) = 0;
    virtual bool IsLanguageAvailable(u32 code) = 0;
    virtual u32 LanguageFromSystem() = 0;
    virtual bool GetSetlocaleName(cIQNString& out, u32 code) = 0;
    // In and out: the search starts after the code passed in, wraps from 19 to 1 and skips
    // unavailable languages. False means it came back to its start, or that the code was 20 or
    // more.
    virtual bool GetNextLanguage(u32& code) = 0;
    virtual bool GetLanguageName(cIQNString& out, u32 code) = 0;
    virtual bool GetEnglishLanguageName(cIQNString& out, u32 code) = 0;
    virtual bool GetNativeLanguageName(cIQNString& out, u32 code) = 0;
    // Ignores case. Without a match code is set to English and the answer is false, so the result
    // has to be checked to tell this from a real match.
    virtual bool FindLanguageByEnglishName(const cIQNString& name, u32& code) = 0;
    virtual bool FindLanguageByNativeName(const cIQNString& name, u32& code) = 0;
    virtual bool ConvertLanguageName(cIQNString& out, u32 code) = 0;
    // Second entries of GetLanguageName and GetNativeLanguageName.
    virtual bool GetLanguageNameB(cIQNString& out, u32 code) = 0;
    virtual bool GetNativeLanguageNameB(cIQNString& out, u32 code) = 0;
    // Folds English-UK into English, 2 to 1, and returns other codes as they are, without a range
    // check.
    virtual u32 BaseLanguage(u32 code) = 0;
    // The locale's own formatter, without a reference; never null.
    virtual cQNLocaleFormatter* GetFormatter() = 0;
    // A new formatter for that language, carrying one reference for the caller.
    virtual cQNLocaleFormatter* CreateFormatter(u32 code) = 0;
    virtual float Reserved3(u32) = 0;
    virtual void Reserved4(u32, u32) = 0;
    virtual bool Reserved5(u32, u32, u32, u32) = 0;
    virtual bool Reserved6(u32, u32, u32) = 0;
    virtual bool Reserved7(u32, u32, u32, u32, u32) = 0;
    virtual bool Reserved8(u32, u32, u32, u32) = 0;
    // Months count from 1. A month outside 1 to 12 leaves out unchanged, so callers should not
    // rely on out being written.
    virtual bool GetMonthAbbreviation(u32 month, cIQNString& out) = 0;
    virtual bool FormatCurrency(i64 amount, cIQNString& out) = 0;
    virtual ~cIQNLocale() = default;
};

class cQNLocale : public cIQNLocale {
public:
    cQNLocale();
    cQNLocale(const cQNLocale&) = delete;
    cQNLocale& operator=(const cQNLocale&) = delete;
    ~cQNLocale() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Reserved1() override;
    bool Reserved2() override;
    void AddAvailableLanguage(u32 code) override;
    void RemoveAvailableLanguage(u32 code) override;
    u32 LanguageFromLCID(u32 lcid) override;
    u32 GetLanguage() override;
    bool SetLanguage(u32 code) override;
    bool IsLanguageAvailable(u32 code) override;
    u32 LanguageFromSystem() override;
    bool GetSetlocaleName(cIQNString& out, u32 code) override;
    bool GetNextLanguage(u32& code) override;
    bool GetLanguageName(cIQNString& out, u32 code) override;
    bool GetEnglishLanguageName(cIQNString& out, u32 code) override;
    bool GetNativeLanguageName(cIQNString& out, u32 code) override;
    bool FindLanguageByEnglishName(const cIQNString& name, u32& code) override;
    bool FindLanguageByNativeName(const cIQNString& name, u32& code) override;
    bool ConvertLanguageName(cIQNString& out, u32 code) override;
    bool GetLanguageNameB(cIQNString& out, u32 code) override;
    bool GetNativeLanguageNameB(cIQNString& out, u32 code) override;
    u32 BaseLanguage(u32 code) override;
    cQNLocaleFormatter* GetFormatter() override;
    cQNLocaleFormatter* CreateFormatter(u32 code) override;
    float Reserved3(u32) override;
    void Reserved4(u32, u32) override;
    bool Reserved5(u32, u32, u32, u32) override;
    bool Reserved6(u32, u32, u32) override;
    bool Reserved7(u32, u32, u32, u32, u32) override;
    bool Reserved8(u32, u32, u32, u32) override;
    bool GetMonthAbbreviation(u32 month, cIQNString& out) override;
    bool FormatCurrency(i64 amount, cIQNString& out) override;

    u32 GetRefCount() const { return m_count; }

private:
    // Shared by both searches; native selects which name column is compared.
    bool FindLanguage(const cIQNString& name, u32& code, bool native);

    // Holds codes below 20 only, as AddAvailableLanguage filters them. It starts empty, so the
    // installation's languages have to be added before a switch.
    std::set<u32> m_availableLanguages;
    // Must stay equal to the language of m_formatter; the constructor and SetLanguage set the two
    // together.
    u32 m_currentLanguage = kQNLanguageEnglish;
    u32 m_count = 0;
    // Held by value, so a pointer from GetFormatter is valid only while the locale lives, and its
    // language changes with each switch. CreateFormatter gives one that is independent of both.
    cQNLocaleFormatter m_formatter;
};
