// Numbers, amounts, times, dates, day and month names and character tests for one of
// the nineteen languages, in the language's code page.
#pragma once

#include "QNString.h"
#include "QNUnknown.h"

// An unnamed enum with a fixed u32 type gives a compile-time constant of the type QueryInterface
// takes as its iid, with no separate definition needed.
enum : u32 { kIID_IQNLocaleFormatter = 0x1054B7D5 };

// Callers hold this interface rather than the class below. The order of its virtual methods fixes
// the table that calls go through, so inserting or moving one, the two Reserved methods included,
// breaks any code not rebuilt against this header.
class cIQNLocaleFormatter : public cIQNUnknown {
public:
    virtual bool Reserved1() = 0;
    virtual bool Reserved2() = 0;
    // Days 1 = Monday to 7 = Sunday, months 1 to 12.
    virtual bool GetDayName(u8 day, cIQNString& out) = 0;
    virtual bool GetDayAbbreviation(u8 day, cIQNString& out) = 0;
    virtual bool GetMonthName(u8 month, cIQNString& out) = 0;
    virtual bool GetMonthAbbreviation(u8 month, cIQNString& out) = 0;
    virtual bool FormatTime(u32 hour, u32 minute, u32 second, cIQNString& out) = 0;
    // Styles 0 to 5: numeric, month and year, long, long month and year, abbreviated,
    // abbreviated month and year.
    virtual bool FormatDate(u32 month, u32 day, u32 year, cIQNString& out, u32 style) = 0;
    virtual bool GetCurrencySymbol(cIQNString& out) = 0;
    virtual bool IsCurrencySymbolFirst() = 0;
    virtual bool IsCurrencySpaced() = 0;
    virtual bool GetThousandsSeparator(cIQNString& out) = 0;
    // The argument's type picks the overload: a plain 5 goes to the i32 form. An unsigned argument
    // fits both equally well and does not compile, so cast it first.
    virtual bool FormatCurrency(i64 amount, cIQNString& out) = 0;
    virtual bool FormatCurrency(i32 amount, cIQNString& out) = 0;
    virtual bool FormatNumber(i64 value, cIQNString& out) = 0;
    virtual bool FormatNumber(i32 value, cIQNString& out) = 0;
    // Changes the caller's own character in place, so it needs a variable and cannot take a
    // literal.
    virtual void ToLower(char& c) = 0;
    virtual void ToLower(cIQNString& text) = 0;
    virtual void ToUpper(char& c) = 0;
    virtual void ToUpper(cIQNString& text) = 0;
    // This and the tests after it see one byte. In a double-byte code page that may be half a
    // character, so the answer need not hold for the whole character.
    virtual bool IsLower(char c) = 0;
    virtual bool IsUpper(char c) = 0;
    virtual bool IsAlpha(char c) = 0;
    virtual bool IsDigit(char c) = 0;
    virtual bool IsAlnum(char c) = 0;
    virtual bool IsPrint(char c) = 0;
    virtual bool CharTest1(char c) = 0;
    virtual bool CharTest2(char c) = 0;
    virtual bool IsPunct(char c) = 0;
    virtual u32 GetCodePage() = 0;
    virtual bool IsWesternLanguage() = 0;
    virtual bool IsCentralEuropeanLanguage() = 0;
    virtual bool IsNotEnglishUKOrJapanese() = 0;
    virtual bool IsNotEnglish() = 0;
    virtual ~cIQNLocaleFormatter() = default;
    virtual void SetLanguage(u32 code) = 0;
};

class cQNLocaleFormatter : public cIQNLocaleFormatter {
public:
    // A formatter made for a caller is deleted by its last Release; the locale's own
    // one is not.
    explicit cQNLocaleFormatter(bool deleteAtLastRelease = false);
    // A copy would duplicate the reference count and the delete flag while the holders still
    // pointed at the original, so copying is ruled out.
    cQNLocaleFormatter(const cQNLocaleFormatter&) = delete;
    cQNLocaleFormatter& operator=(const cQNLocaleFormatter&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Reserved1() override;
    bool Reserved2() override;
    bool GetDayName(u8 day, cIQNString& out) override;
    bool GetDayAbbreviation(u8 day, cIQNString& out) override;
    bool GetMonthName(u8 month, cIQNString& out) override;
    bool GetMonthAbbreviation(u8 month, cIQNString& out) override;
    bool FormatTime(u32 hour, u32 minute, u32 second, cIQNString& out) override;
    bool FormatDate(u32 month, u32 day, u32 year, cIQNString& out, u32 style) override;
    bool GetCurrencySymbol(cIQNString& out) override;
    bool IsCurrencySymbolFirst() override;
    bool IsCurrencySpaced() override;
    bool GetThousandsSeparator(cIQNString& out) override;
    bool FormatCurrency(i64 amount, cIQNString& out) override;
    bool FormatCurrency(i32 amount, cIQNString& out) override;
    bool FormatNumber(i64 value, cIQNString& out) override;
    bool FormatNumber(i32 value, cIQNString& out) override;
    void ToLower(char& c) override;
    void ToLower(cIQNString& text) override;
    void ToUpper(char& c) override;
    void ToUpper(cIQNString& text) override;
    bool IsLower(char c) override;
    bool IsUpper(char c) override;
    bool IsAlpha(char c) override;
    bool IsDigit(char c) override;
    bool IsAlnum(char c) override;
    bool IsPrint(char c) override;
    bool CharTest1(char c) override;
    bool CharTest2(char c) override;
    bool IsPunct(char c) override;
    u32 GetCodePage() override;
    bool IsWesternLanguage() override;
    bool IsCentralEuropeanLanguage() override;
    bool IsNotEnglishUKOrJapanese() override;
    bool IsNotEnglish() override;
    ~cQNLocaleFormatter() override;
    void SetLanguage(u32 code) override;

    // This getter and GetRefCount are not part of the interface, so only code that holds the
    // concrete class can call them.
    u32 GetLanguage() const { return m_language; }
    u32 GetRefCount() const { return m_count; }

private:
    bool LookUpName(u32 table, u8 index, cIQNString& out);
    // The magnitude grouped by the thousands separator.
    std::string GroupedDigits(u64 magnitude);

    // A new object starts with no references. Its creator has to take one before handing it on, or
    // the first Release has nothing to match.
    u32 m_count = 0;
    // Code 1 is the English row of kLanguageNames; 0 would select the unused row of null tables.
    u32 m_language = 1;
    // Has no initialiser here, unlike the two members above, so any constructor added later must
    // set it.
    bool m_deleteAtLastRelease;
};
