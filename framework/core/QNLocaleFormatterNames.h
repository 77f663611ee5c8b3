// Day and month names of the nineteen languages, each in its code page.
// Written by tools/make_locale_names.py; edit the script, not this file.
#pragma once

// clang-format off
namespace qn_names {

// Monday first for days, January first for months; null: no table.
struct sLanguageNames {
    // Seven names, so valid positions are 0 to 6 and day 1 is element 0. The pointer carries no
    // length: a day of 0 or 8 must be refused before indexing, as nothing here stops a read
    // outside the array.
    const char* const* days;
    // Null for Danish, Norwegian and Hebrew, so test the pointer before indexing even when the day
    // is in range.
    const char* const* dayAbbreviations;
    // Twelve names, with month 12 at element 11. Null for Norwegian, which has day names only.
    const char* const* months;
    // Null for Danish, Norwegian, Finnish and Hebrew. A language can have month names without
    // having this table, so check each pointer on its own.
    const char* const* monthAbbreviations;
};

// Being inline, the array is one object shared by all the files that include this header. Both the
// pointers and the characters are const, so a name must be copied before its case is changed.
inline const char* const kEnglish_day[] = {
    "Monday",
    "Tuesday",
    "Wednesday",
    "Thursday",
    "Friday",
    "Saturday",
    "Sunday",
};
// "Thur" has four letters and the others three, so a fixed width of three would cut it.
inline const char* const kEnglish_abday[] = {
    "Mon",
    "Tue",
    "Wed",
    "Thur",
    "Fri",
    "Sat",
    "Sun",
};
inline const char* const kEnglish_mon[] = {
    "January",
    "February",
    "March",
    "April",
    "May",
    "June",
    "July",
    "August",
    "September",
    "October",
    "November",
    "December",
};
// "May" is the same text here and in kEnglish_mon, so the string alone does not show which table
// it came from.
inline const char* const kEnglish_abmon[] = {
    "Jan",
    "Feb",
    "Mar",
    "Apr",
    "May",
    "Jun",
    "Jul",
    "Aug",
    "Sep",
    "Oct",
    "Nov",
    "Dec",
};

// The four UK tables hold the same text as the English ones but are separate arrays, so a change
// to row 2 leaves row 1 alone.
inline const char* const kEnglishUK_day[] = {
    "Monday",
    "Tuesday",
    "Wednesday",
    "Thursday",
    "Friday",
    "Saturday",
    "Sunday",
};
inline const char* const kEnglishUK_abday[] = {
    "Mon",
    "Tue",
    "Wed",
    "Thur",
    "Fri",
    "Sat",
    "Sun",
};
inline const char* const kEnglishUK_mon[] = {
    "January",
    "February",
    "March",
    "April",
    "May",
    "June",
    "July",
    "August",
    "September",
    "October",
    "November",
    "December",
};
inline const char* const kEnglishUK_abmon[] = {
    "Jan",
    "Feb",
    "Mar",
    "Apr",
    "May",
    "Jun",
    "Jul",
    "Aug",
    "Sep",
    "Oct",
    "Nov",
    "Dec",
};

// Days start with a capital here, while kFrench_abday and kFrench_mon use lower case. Case is part
// of the data and differs between tables, even within one language.
inline const char* const kFrench_day[] = {
    "Lundi",
    "Mardi",
    "Mercredi",
    "Jeudi",
    "Vendredi",
    "Samedi",
    "Dimanche",
};
inline const char* const kFrench_abday[] = {
    "lun",
    "mar",
    "mer",
    "jeu",
    "ven",
    "sam",
    "dim",
};
// A hex escape takes in all the hex digits that follow it. In the last name the c and e after \xE9
// would be swallowed, so the literal is closed and reopened; the compiler joins the pieces. The
// break adds no byte: "f\xE9" "vrier" is seven bytes.
inline const char* const kFrench_mon[] = {
    "janvier",
    "f\xE9" "vrier",
    "mars",
    "avril",
    "mai",
    "juin",
    "juillet",
    "ao\xFB" "t",
    "septembre",
    "octobre",
    "novembre",
    "d\xE9" "cembre",
};
// "mar" stands for March here and for Tuesday in kFrench_abday, so an abbreviation cannot be
// traced back to a day or a month by its text. Lengths run from three to four bytes.
inline const char* const kFrench_abmon[] = {
    "jan",
    "f\xE9" "v",
    "mar",
    "Avr",
    "mai",
    "juin",
    "juil",
    "ao\xFB" "t",
    "sept",
    "oct",
    "nov",
    "d\xE9" "c",
};

inline const char* const kGerman_day[] = {
    "Montag",
    "Dienstag",
    "Mittwoch",
    "Donnerstag",
    "Freitag",
    "Samstag",
    "Sonntag",
};
// Two letters each, where the month abbreviations of the same language have three.
inline const char* const kGerman_abday[] = {
    "Mo",
    "Di",
    "Mi",
    "Do",
    "Fr",
    "Sa",
    "So",
};
// "M\xE4" "rz" is four bytes, with one byte above 0x7F. Where char is signed that byte is
// negative, so convert it to unsigned char before using it as an index.
inline const char* const kGerman_mon[] = {
    "Januar",
    "Februar",
    "M\xE4" "rz",
    "April",
    "Mai",
    "Juni",
    "Juli",
    "August",
    "September",
    "Oktober",
    "November",
    "Dezember",
};
inline const char* const kGerman_abmon[] = {
    "Jan",
    "Feb",
    "M\xE4" "r",
    "Apr",
    "Mai",
    "Jun",
    "Jul",
    "Aug",
    "Sep",
    "Okt",
    "Nov",
    "Dez",
};

// An escape that ends the name needs no split, because the closing quote already stops it.
inline const char* const kItalian_day[] = {
    "Luned\xEC",
    "Marted\xEC",
    "Mercoled\xEC",
    "Gioved\xEC",
    "Venerd\xEC",
    "Sabato",
    "Domenica",
};
// "Mar" is Tuesday here and March in kItalian_abmon, the same overlap as in French.
inline const char* const kItalian_abday[] = {
    "Lun",
    "Mar",
    "Mer",
    "Gio",
    "Ven",
    "Sab",
    "Dom",
};
inline const char* const kItalian_mon[] = {
    "Gennaio",
    "Febbraio",
    "Marzo",
    "Aprile",
    "Maggio",
    "Giugno",
    "Luglio",
    "Agosto",
    "Settembre",
    "Ottobre",
    "Novembre",
    "Dicembre",
};
inline const char* const kItalian_abmon[] = {
    "Gen",
    "Feb",
    "Mar",
    "Apr",
    "Mag",
    "Giu",
    "Lug",
    "Ago",
    "Set",
    "Ott",
    "Nov",
    "Dic",
};

// The split in "S\xE1" "bado" is essential: b, a and d are all hex digits and would become part of
// the escape. The one in "Mi\xE9" "rcoles" is harmless, since r is not a hex digit.
inline const char* const kSpanish_day[] = {
    "Lunes",
    "Martes",
    "Mi\xE9" "rcoles",
    "Jueves",
    "Viernes",
    "S\xE1" "bado",
    "Domingo",
};
// Single letters. Tuesday and Wednesday both begin with M in full, and the X for Wednesday keeps
// the seven distinct.
inline const char* const kSpanish_abday[] = {
    "L",
    "M",
    "X",
    "J",
    "V",
    "S",
    "D",
};
inline const char* const kSpanish_mon[] = {
    "Enero",
    "Febrero",
    "Marzo",
    "Abril",
    "Mayo",
    "Junio",
    "Julio",
    "Agosto",
    "Septiembre",
    "Octubre",
    "Noviembre",
    "Diciembre",
};
// Lengths vary from two letters ("En", "Ag") to four ("Mayo", which is the full name), so columns
// lined up on three letters would shift.
inline const char* const kSpanish_abmon[] = {
    "En",
    "Feb",
    "Mar",
    "Abr",
    "Mayo",
    "Jun",
    "Jul",
    "Ag",
    "Sep",
    "Oct",
    "Nov",
    "Dic",
};

inline const char* const kDutch_day[] = {
    "Maandag",
    "Dinsdag",
    "Woensdag",
    "Donderdag",
    "Vrijdag",
    "Zaterdag",
    "Zondag",
};
// Two letters each. The first letter alone would not do, as "Di" and "Do" share it, and so do "Za"
// and "Zo".
inline const char* const kDutch_abday[] = {
    "Ma",
    "Di",
    "Wo",
    "Do",
    "Vr",
    "Za",
    "Zo",
};
inline const char* const kDutch_mon[] = {
    "Januari",
    "Februari",
    "Maart",
    "April",
    "Mei",
    "Juni",
    "Juli",
    "Augustus",
    "September",
    "Oktober",
    "November",
    "December",
};
// "Mrt" is not the start of "Maart", so this table cannot be replaced by cutting the full names to
// three letters.
inline const char* const kDutch_abmon[] = {
    "Jan",
    "Feb",
    "Mrt",
    "Apr",
    "Mei",
    "Jun",
    "Jul",
    "Aug",
    "Sep",
    "Okt",
    "Nov",
    "Dec",
};

// Lower case throughout, as are the Danish months. Row 8 has no abbreviation tables, so only full
// names can be had for this language.
inline const char* const kDanish_day[] = {
    "mandag",
    "tirsdag",
    "onsdag",
    "torsdag",
    "fredag",
    "l\xF8" "rdag",
    "s\xF8" "ndag",
};
inline const char* const kDanish_mon[] = {
    "januar",
    "februar",
    "marts",
    "april",
    "maj",
    "juni",
    "juli",
    "august",
    "september",
    "oktober",
    "november",
    "december",
};

inline const char* const kSwedish_day[] = {
    "M\xE5" "ndag",
    "Tisdag",
    "Onsdag",
    "Torsdag",
    "Fredag",
    "L\xF6" "rdag",
    "S\xF6" "ndag",
};
// Three bytes each, counting the escaped letter as one: "M\xE5" "n" is M, 0xE5 and n.
inline const char* const kSwedish_abday[] = {
    "M\xE5" "n",
    "Tis",
    "Ons",
    "Tor",
    "Fre",
    "L\xF6" "r",
    "S\xF6" "n",
};
inline const char* const kSwedish_mon[] = {
    "Januari",
    "Februari",
    "Mars",
    "April",
    "Maj",
    "Juni",
    "Juli",
    "Augusti",
    "September",
    "Oktober",
    "November",
    "December",
};
// "Maj" is the full name as well, so the abbreviated and full forms of May are equal.
inline const char* const kSwedish_abmon[] = {
    "Jan",
    "Feb",
    "Mar",
    "Apr",
    "Maj",
    "Jun",
    "Jul",
    "Aug",
    "Sep",
    "Okt",
    "Nov",
    "Dec",
};

// The one table Norwegian has. Row 10 is null in its other three columns, so a month lookup for
// code 10 finds no table whatever the month.
inline const char* const kNorwegian_day[] = {
    "mandag",
    "tirsdag",
    "onsdag",
    "torsdag",
    "fredag",
    "l\xF8" "rdag",
    "s\xF8" "ntag",
};

inline const char* const kFinnish_day[] = {
    "Maanantai",
    "Tiistai",
    "Keskiviikko",
    "Torstai",
    "Perjantai",
    "Lauantai",
    "Sunnuntai",
};
// Lower case, while the full day names are capitalised, so a case-sensitive search for an
// abbreviation within its full name fails.
inline const char* const kFinnish_abday[] = {
    "ma",
    "ti",
    "ke",
    "to",
    "pe",
    "la",
    "su",
};
// Row 11 pairs this table with a null for month abbreviations, although the day names have both
// forms.
inline const char* const kFinnish_mon[] = {
    "tamikuu",
    "Helmikuu",
    "Maaliskuu",
    "Huhtikuu",
    "Toukokuu",
    "Kes\xE4" "kuu",
    "Hein\xE4" "kuu",
    "Elokuu",
    "Syyskuu",
    "Lokakuu",
    "Marraskuu",
    "Joulukuu",
};

// Each byte is an escape in a literal of its own. Adjacent literals join, and the commas alone
// separate the names, so a lost comma would merge two days and shift the later ones.
inline const char* const kHebrew_day[] = {
    "\xE9" "\xF0" "\xF9",
    "\xE9" "\xF9" "\xE9" "\xEC" "\xF9",
    "\xE9" "\xF2" "\xE9" "\xE1" "\xF8",
    "\xE9" "\xF9" "\xE9" "\xEE" "\xE7",
    "\xE9" "\xF9" "\xE9" "\xF9",
    "\xFA" "\xE1" "\xF9",
    "\xEF" "\xE5" "\xF9" "\xE0" "\xF8",
};
inline const char* const kHebrew_mon[] = {
    "\xE9" "\xEA" "\xF9" "\xFA",
    "untranslated",
    "untranslated",
    "untranslated",
    "untranslated",
    "untranslated",
    "untranslated",
    "untranslated",
    "untranslated",
    "untranslated",
    "untranslated",
    "untranslated",
};

// No byte here is ASCII. The first name is eleven escapes and therefore eleven bytes, and it reads
// properly only in the language's own code page.
inline const char* const kRussian_day[] = {
    "\xCF" "\xEE" "\xED" "\xE5" "\xE4" "\xE5" "\xEB" "\xFC" "\xED" "\xE8" "\xEA",
    "\xC2" "\xF2" "\xEE" "\xF0" "\xED" "\xE8" "\xEA",
    "\xD1" "\xF0" "\xE5" "\xE4" "\xE0",
    "\xD7" "\xE5" "\xF2" "\xE2" "\xE5" "\xF0" "\xE3",
    "\xCF" "\xFF" "\xF2" "\xED" "\xE8" "\xF6" "\xE0",
    "\xD1" "\xF3" "\xE1" "\xE1" "\xEE" "\xF2" "\xE0",
    "\xC2" "\xEE" "\xF1" "\xEA" "\xF0" "\xE5" "\xF1" "\xE5" "\xED" "\xFC" "\xE5",
};
// Two bytes each, and not always the first two of the full name: Monday is CF ED here but starts
// CF EE ED in full.
inline const char* const kRussian_abday[] = {
    "\xCF" "\xED",
    "\xC2" "\xF2",
    "\xD1" "\xF0",
    "\xD7" "\xF2",
    "\xCF" "\xF2",
    "\xD1" "\xE1",
    "\xC2" "\xF1",
};
inline const char* const kRussian_mon[] = {
    "\xDF" "\xED" "\xE2" "\xE0" "\xF0" "\xFC",
    "\xD4" "\xE5" "\xE2" "\xF0" "\xE0" "\xEB" "\xFC",
    "\xCC" "\xE0" "\xF0" "\xF2",
    "\xC0" "\xEF" "\xF0" "\xE5" "\xEB" "\xFC",
    "\xCC" "\xE0" "\xE9",
    "\xC8" "\xFE" "\xED" "\xFC",
    "\xC8" "\xFE" "\xEB" "\xFC",
    "\xC0" "\xE2" "\xE3" "\xF3" "\xF1" "\xF2",
    "\xD1" "\xE5" "\xED" "\xF2" "\xFF" "\xE1" "\xF0" "\xFC",
    "\xCE" "\xEA" "\xF2" "\xFF" "\xE1" "\xF0" "\xFC",
    "\xCD" "\xEE" "\xFF" "\xE1" "\xF0" "\xFC",
    "\xC4" "\xE5" "\xEA" "\xE0" "\xE1" "\xF0" "\xFC",
};
// Each entry is the first three bytes of the full name. June and July differ only in the third, C8
// FE ED against C8 FE EB, so two bytes would not tell them apart.
inline const char* const kRussian_abmon[] = {
    "\xDF" "\xED" "\xE2",
    "\xD4" "\xE5" "\xE2",
    "\xCC" "\xE0" "\xF0",
    "\xC0" "\xEF" "\xF0",
    "\xCC" "\xE0" "\xE9",
    "\xC8" "\xFE" "\xED",
    "\xC8" "\xFE" "\xEB",
    "\xC0" "\xE2" "\xE3",
    "\xD1" "\xE5" "\xED",
    "\xCE" "\xEA" "\xF2",
    "\xCD" "\xEE" "\xFF",
    "\xC4" "\xE5" "\xEA",
};

// The break in "Ter\xE7" "a" is needed because a is a hex digit; without it the escape would run
// on as \xE7a.
inline const char* const kPortuguese_day[] = {
    "Segunda",
    "Ter\xE7" "a",
    "Quarta",
    "Quinta",
    "Sexta",
    "S\xE1" "bado",
    "Domingo",
};
// "Sab" has a plain a where the full name has the byte 0xE1, so it is not a byte-for-byte prefix.
inline const char* const kPortuguese_abday[] = {
    "Seg",
    "Ter",
    "Qua",
    "Qui",
    "Sex",
    "Sab",
    "Dom",
};
inline const char* const kPortuguese_mon[] = {
    "Janeiro",
    "Fevereiro",
    "Mar\xE7" "o",
    "Abril",
    "Maio",
    "Junho",
    "Julho",
    "Agosto",
    "Setembro",
    "Outubro",
    "Novembro",
    "Dezembro",
};
inline const char* const kPortuguese_abmon[] = {
    "Jan",
    "Fev",
    "Mar",
    "Abr",
    "Mai",
    "Jun",
    "Jul",
    "Ago",
    "Set",
    "Out",
    "Nov",
    "Dez",
};

// The bytes go in pairs, two pairs to a name. The j and y are second halves of pairs, not letters,
// so changing case byte by byte would corrupt the name.
inline const char* const kJapanese_day[] = {
    "\x8C" "\x8E" "\x97" "j",
    "\x89" "\xCE" "\x97" "j",
    "\x90" "\x85" "\x97" "j",
    "\x96" "\xD8" "\x97" "j",
    "\x8B" "\xE0" "\x97" "j",
    "\x93" "y\x97" "j",
    "\x93" "\xFA" "\x97" "j",
};
// The first pair of each full name. Cutting at an odd byte would leave half a character.
inline const char* const kJapanese_abday[] = {
    "\x8C" "\x8E",
    "\x89" "\xCE",
    "\x90" "\x85",
    "\x96" "\xD8",
    "\x8B" "\xE0",
    "\x93" "y",
    "\x93" "\xFA",
};
// ASCII digits followed by one pair, so a name is three bytes up to month 9 and four from month
// 10. Sorted as text, month 10 would come before month 2.
inline const char* const kJapanese_mon[] = {
    "1\x8C" "\x8E",
    "2\x8C" "\x8E",
    "3\x8C" "\x8E",
    "4\x8C" "\x8E",
    "5\x8C" "\x8E",
    "6\x8C" "\x8E",
    "7\x8C" "\x8E",
    "8\x8C" "\x8E",
    "9\x8C" "\x8E",
    "10\x8C" "\x8E",
    "11\x8C" "\x8E",
    "12\x8C" "\x8E",
};
// The same strings as kJapanese_mon, so asking for the short form saves no space.
inline const char* const kJapanese_abmon[] = {
    "1\x8C" "\x8E",
    "2\x8C" "\x8E",
    "3\x8C" "\x8E",
    "4\x8C" "\x8E",
    "5\x8C" "\x8E",
    "6\x8C" "\x8E",
    "7\x8C" "\x8E",
    "8\x8C" "\x8E",
    "9\x8C" "\x8E",
    "10\x8C" "\x8E",
    "11\x8C" "\x8E",
    "12\x8C" "\x8E",
};

// Here 0x8C is a letter by itself, while in the Japanese tables it begins a pair: bytes mean
// nothing without their code page. The first name's split keeps the e out of \xB3.
inline const char* const kPolish_day[] = {
    "Poniedzia\xB3" "ek",
    "Wtorek",
    "\x8C" "roda",
    "Czwartek",
    "Pi\xB9" "tek",
    "Sobota",
    "Niedziela",
};
// One or two bytes each. "Pn" skips letters of the full name, so it cannot be made by cutting.
inline const char* const kPolish_abday[] = {
    "Pn",
    "Wt",
    "\x8C" "r",
    "Cz",
    "Pt",
    "So",
    "N",
};
// The split after \x9F is required, since the d that follows is a hex digit.
inline const char* const kPolish_mon[] = {
    "Stycze\xF1",
    "Luty",
    "Marzec",
    "Kwiecie\xF1",
    "Maj",
    "Czerwiec",
    "Lipiec",
    "Sierpie\xF1",
    "Wrzesie\xF1",
    "Pa\x9F" "dziernik",
    "Listopad",
    "Grudzie\xF1",
};
inline const char* const kPolish_abmon[] = {
    "Sty",
    "Lut",
    "Mar",
    "Kwi",
    "Maj",
    "Cze",
    "Lip",
    "Sie",
    "Wrz",
    "Pa\x9F",
    "Lis",
    "Gru",
};

// All seven names share their first four bytes, D0 C7 C6 DA, and only the last pair tells the days
// apart. Cutting a name short would make them all equal.
inline const char* const kSimplifiedChinese_day[] = {
    "\xD0" "\xC7" "\xC6" "\xDA" "\xD2" "\xBB",
    "\xD0" "\xC7" "\xC6" "\xDA" "\xB6" "\xFE",
    "\xD0" "\xC7" "\xC6" "\xDA" "\xC8" "\xFD",
    "\xD0" "\xC7" "\xC6" "\xDA" "\xCB" "\xC4",
    "\xD0" "\xC7" "\xC6" "\xDA" "\xCE" "\xE5",
    "\xD0" "\xC7" "\xC6" "\xDA" "\xC1" "\xF9",
    "\xD0" "\xC7" "\xC6" "\xDA" "\xC8" "\xD5",
};
// The last pair of each full name, not the first.
inline const char* const kSimplifiedChinese_abday[] = {
    "\xD2" "\xBB",
    "\xB6" "\xFE",
    "\xC8" "\xFD",
    "\xCB" "\xC4",
    "\xCE" "\xE5",
    "\xC1" "\xF9",
    "\xC8" "\xD5",
};
inline const char* const kSimplifiedChinese_mon[] = {
    "1\xD4" "\xC2",
    "2\xD4" "\xC2",
    "3\xD4" "\xC2",
    "4\xD4" "\xC2",
    "5\xD4" "\xC2",
    "6\xD4" "\xC2",
    "7\xD4" "\xC2",
    "8\xD4" "\xC2",
    "9\xD4" "\xC2",
    "10\xD4" "\xC2",
    "11\xD4" "\xC2",
    "12\xD4" "\xC2",
};
// Identical to kSimplifiedChinese_mon, as with the Japanese months.
inline const char* const kSimplifiedChinese_abmon[] = {
    "1\xD4" "\xC2",
    "2\xD4" "\xC2",
    "3\xD4" "\xC2",
    "4\xD4" "\xC2",
    "5\xD4" "\xC2",
    "6\xD4" "\xC2",
    "7\xD4" "\xC2",
    "8\xD4" "\xC2",
    "9\xD4" "\xC2",
    "10\xD4" "\xC2",
    "11\xD4" "\xC2",
    "12\xD4" "\xC2",
};

inline const char* const kTraditionalChinese_day[] = {
    "Monday",
    "Tuesday",
    "Wednesday",
    "Thursday",
    "Friday",
    "Saturday",
    "Sunday",
};
// Thursday is "Thu" here but "Thur" in kEnglish_abday, so the two tables are not interchangeable.
inline const char* const kTraditionalChinese_abday[] = {
    "Mon",
    "Tue",
    "Wed",
    "Thu",
    "Fri",
    "Sat",
    "Sun",
};
inline const char* const kTraditionalChinese_mon[] = {
    "January",
    "February",
    "March",
    "April",
    "May",
    "June",
    "July",
    "August",
    "September",
    "October",
    "November",
    "December",
};
inline const char* const kTraditionalChinese_abmon[] = {
    "Jan",
    "Feb",
    "Mar",
    "Apr",
    "May",
    "Jun",
    "Jul",
    "Aug",
    "Sep",
    "Oct",
    "Nov",
    "Dec",
};

// One or two bytes each, and the same strings as kThai_abday. Elements 2 and 3 both start with
// 0xBE, so compare whole strings and not first bytes.
inline const char* const kThai_day[] = {
    "\xA8",
    "\xCD",
    "\xBE",
    "\xBE" "\xC4",
    "\xC8",
    "\xCA",
    "\xCD" "\xD2",
};
inline const char* const kThai_abday[] = {
    "\xA8",
    "\xCD",
    "\xBE",
    "\xBE" "\xC4",
    "\xC8",
    "\xCA",
    "\xCD" "\xD2",
};
inline const char* const kThai_mon[] = {
    "\xC1" "\xA1" "\xC3" "\xD2" "\xA4" "\xC1",
    "\xA1" "\xD8" "\xC1" "\xC0" "\xD2" "\xBE" "\xD1" "\xB9" "\xB8" "\xEC",
    "\xC1" "\xD5" "\xB9" "\xD2" "\xA4" "\xC1",
    "\xE0" "\xC1" "\xC9" "\xD2" "\xC2" "\xB9",
    "\xBE" "\xC4" "\xC9" "\xC0" "\xD2" "\xA4" "\xC1",
    "\xC1" "\xD4" "\xB6" "\xD8" "\xB9" "\xD2" "\xC2" "\xB9",
    "\xA1" "\xC3" "\xA1" "\xAE" "\xD2" "\xA4" "\xC1",
    "\xCA" "\xD4" "\xA7" "\xCB" "\xD2" "\xA4" "\xC1",
    "\xA1" "\xD1" "\xB9" "\xC2" "\xD2" "\xC2" "\xB9",
    "\xB5" "\xD8" "\xC5" "\xD2" "\xA4" "\xC1",
    "\xBE" "\xC4" "\xC8" "\xA8" "\xD4" "\xA1" "\xD2" "\xC2" "\xB9",
    "\xB8" "\xD1" "\xB9" "\xC7" "\xD2" "\xA4" "\xC1",
};
// Repeats the full month names, up to ten bytes long, so space sized for three-letter
// abbreviations would be too small.
inline const char* const kThai_abmon[] = {
    "\xC1" "\xA1" "\xC3" "\xD2" "\xA4" "\xC1",
    "\xA1" "\xD8" "\xC1" "\xC0" "\xD2" "\xBE" "\xD1" "\xB9" "\xB8" "\xEC",
    "\xC1" "\xD5" "\xB9" "\xD2" "\xA4" "\xC1",
    "\xE0" "\xC1" "\xC9" "\xD2" "\xC2" "\xB9",
    "\xBE" "\xC4" "\xC9" "\xC0" "\xD2" "\xA4" "\xC1",
    "\xC1" "\xD4" "\xB6" "\xD8" "\xB9" "\xD2" "\xC2" "\xB9",
    "\xA1" "\xC3" "\xA1" "\xAE" "\xD2" "\xA4" "\xC1",
    "\xCA" "\xD4" "\xA7" "\xCB" "\xD2" "\xA4" "\xC1",
    "\xA1" "\xD1" "\xB9" "\xC2" "\xD2" "\xC2" "\xB9",
    "\xB5" "\xD8" "\xC5" "\xD2" "\xA4" "\xC1",
    "\xBE" "\xC4" "\xC8" "\xA8" "\xD4" "\xA1" "\xD2" "\xC2" "\xB9",
    "\xB8" "\xD1" "\xB9" "\xC7" "\xD2" "\xA4" "\xC1",
};

// Indexed by language code; entry 0 is unused.
inline const sLanguageNames kLanguageNames[20] = {
    {nullptr, nullptr, nullptr, nullptr},
    {kEnglish_day, kEnglish_abday, kEnglish_mon, kEnglish_abmon},
    {kEnglishUK_day, kEnglishUK_abday, kEnglishUK_mon, kEnglishUK_abmon},
    {kFrench_day, kFrench_abday, kFrench_mon, kFrench_abmon},
    {kGerman_day, kGerman_abday, kGerman_mon, kGerman_abmon},
    {kItalian_day, kItalian_abday, kItalian_mon, kItalian_abmon},
    {kSpanish_day, kSpanish_abday, kSpanish_mon, kSpanish_abmon},
    {kDutch_day, kDutch_abday, kDutch_mon, kDutch_abmon},
    {kDanish_day, nullptr, kDanish_mon, nullptr},
    {kSwedish_day, kSwedish_abday, kSwedish_mon, kSwedish_abmon},
    {kNorwegian_day, nullptr, nullptr, nullptr},
    {kFinnish_day, kFinnish_abday, kFinnish_mon, nullptr},
    {kHebrew_day, nullptr, kHebrew_mon, nullptr},
    {kRussian_day, kRussian_abday, kRussian_mon, kRussian_abmon},
    {kPortuguese_day, kPortuguese_abday, kPortuguese_mon, kPortuguese_abmon},
    {kJapanese_day, kJapanese_abday, kJapanese_mon, kJapanese_abmon},
    {kPolish_day, kPolish_abday, kPolish_mon, kPolish_abmon},
    {kSimplifiedChinese_day, kSimplifiedChinese_abday, kSimplifiedChinese_mon, kSimplifiedChinese_abmon},
    {kTraditionalChinese_day, kTraditionalChinese_abday, kTraditionalChinese_mon, kTraditionalChinese_abmon},
    {kThai_day, kThai_abday, kThai_mon, kThai_abmon},
};

} // namespace qn_names
// clang-format on
