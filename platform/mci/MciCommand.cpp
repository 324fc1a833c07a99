/*
 * Turns a command string into a Request: the text is split into words, the first word picks the
 * verb, the second the device, and a loop over the rest fills in the fields that verb allows. The
 * first error met ends the parse, so the order of the checks decides which error a string with
 * several mistakes gets. Positions stay text in the Request, because reading them needs a time
 * format the parser does not have; ParsePosition converts them once it is known, and
 * FormatPosition goes the other way. Nothing is kept between calls: the statics are constant
 * tables.
 */
#include "platform/mci/MciCommand.h"

#include <algorithm>
#include <cstdio>

#include "platform/mci/MciErrors.h"

namespace plat::mci {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Folds A to Z only, whatever the locale, so the bytes of a UTF-8 name pass through unchanged.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
}

// Commands that record or change media: refused by name, so the operator
// learns why rather than reading "unknown command".
bool IsRefusedVerb(const std::string& verb) {
    static const char* const kRefused[] = {"record", "save",  "delete",  "cut",
                                           "copy",   "paste", "capture", "undo"};
    return std::any_of(std::begin(kRefused), std::end(kRefused),
                       [&](const char* v) { return verb == v; });
}

// The comparison is exact, so the word must already be in lower case. `verb` is left as it was
// when the word is not in the table.
bool VerbOf(const std::string& word, Verb& verb) {
    static const std::pair<const char*, Verb> kVerbs[] = {
        {"open", Verb::Open},   {"close", Verb::Close},   {"play", Verb::Play},
        {"pause", Verb::Pause}, {"resume", Verb::Resume}, {"stop", Verb::Stop},
        {"seek", Verb::Seek},   {"set", Verb::Set},       {"status", Verb::Status},
    };
    for (const auto& [name, v] : kVerbs) {
        if (word == name) {
            verb = v;
            return true;
        }
    }
    return false;
}

// Decimal digits only, at most `limit`.
bool ReadNumber(std::string_view text, Ticks limit, Ticks& value) {
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // The limit is tested after each digit, so the value cannot overflow however long the text
        // is. With limit 59, "75" gives 7, then 75, and is refused there. After a refusal `value`
        // holds a partial number.
        value = value * 10 + (c - '0');
        if (value > limit) return false;
    }
    return true;
}

// 24 hours are 86400000 ms, or 6480000000 ticks: too large for 32 bits, well within Ticks.
constexpr Ticks kMaxMs = 24LL * 3600 * 1000;

}  // namespace

MCIERROR SplitWords(std::string_view text, std::vector<std::string>& words) {
    words.clear();
    size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        // A quote counts only where a word begins; further in it is an ordinary character, so a"b
        // is one word. The pair "" gives an empty word, which the parser refuses as a device or an
        // argument.
        if (text[i] == '"') {
            size_t end = text.find('"', i + 1);
            if (end == std::string_view::npos) return MCIERR_NO_CLOSING_QUOTE;
            words.emplace_back(text.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        words.emplace_back(text.substr(start, i - start));
    }
    return 0;
}

MCIERROR ParseRequest(std::string_view text, Request& request) {
    // Clears what a reused Request still holds, so fields the command does not mention have their
    // defaults.
    request = Request{};
    std::vector<std::string> words;
    if (MCIERROR rc = SplitWords(text, words)) return rc;
    if (words.empty()) return MCIERR_MISSING_COMMAND_STRING;
    const std::string verb = Lower(words[0]);
    if (IsRefusedVerb(verb)) return MCIERR_NOT_ALLOWED;
    if (!VerbOf(verb, request.verb)) return MCIERR_UNRECOGNIZED_COMMAND;
    if (words.size() < 2 || words[1].empty()) return MCIERR_MISSING_DEVICE_NAME;
    request.device = words[1];

    if (request.verb == Verb::Open) {
        // "type!file" names the type and the file at once.
        const size_t bang = request.device.find('!');
        // Splits at the first '!': "waveaudio!a!b.wav" gives the type waveaudio and the element
        // a!b.wav. `device` keeps the whole word.
        if (bang != std::string::npos) {
            request.type = Lower(request.device.substr(0, bang));
            request.element = request.device.substr(bang + 1);
            if (request.type.empty() || request.element.empty()) return MCIERR_INVALID_DEVICE_NAME;
        }
        // "new" is the empty file a recording goes into.
        if (Lower(request.device) == "new" || Lower(request.element) == "new")
            return MCIERR_NOT_ALLOWED;
    }

    bool haveItem = false;
    bool haveFrom = false;
    bool haveTo = false;
    // True already after "type!file", so a separate "type" word is then refused as a duplicate.
    bool haveType = !request.type.empty();
    bool haveAlias = false;
    bool haveShareable = false;
    // Takes the word after i as an argument and leaves i on it; the loop's own ++i then steps
    // past. The word is not compared with the keywords, so "alias notify" names an alias and sets
    // no flag.
    auto next = [&](size_t& i, std::string& out) -> MCIERROR {
        if (i + 1 >= words.size()) return MCIERR_MISSING_STRING_ARGUMENT;
        out = words[++i];
        return out.empty() ? MCIERROR(MCIERR_MISSING_STRING_ARGUMENT) : 0;
    };
    // Looks ahead without moving i; a caller that accepts the word must step over it itself.
    auto nextIs = [&](size_t i, const char* word) {
        return i + 1 < words.size() && Lower(words[i + 1]) == word;
    };
    // Reads the optional "track <n>". Without it the result is 0 and request.track stays 0, which
    // means none given; that is why a written track 0 has to be refused.
    auto readTrack = [&](size_t& i) -> MCIERROR {
        if (!nextIs(i, "track")) return 0;
        ++i;
        std::string n;
        if (MCIERROR rc = next(i, n)) return rc;
        Ticks value = 0;
        if (!ReadNumber(n, 9999, value)) return MCIERR_BAD_INTEGER;
        if (value < 1) return MCIERR_OUTOFRANGE;
        request.track = int(value);
        return 0;
    };
    // One status command asks for one item. A second one is refused, even when it repeats the
    // first.
    auto item = [&](StatusItem it) -> MCIERROR {
        if (haveItem) return MCIERR_FLAGS_NOT_COMPATIBLE;
        haveItem = true;
        request.item = it;
        return 0;
    };

    for (size_t i = 2; i < words.size(); ++i) {
        const std::string w = Lower(words[i]);
        MCIERROR rc = 0;
        // "notify" and "wait" are taken before the switch, so they work with each verb and in any
        // place among the flags.
        if (w == "notify") {
            if (request.notify) return MCIERR_DUPLICATE_FLAGS;
            request.notify = true;
            continue;
        }
        if (w == "wait") {
            if (request.wait) return MCIERR_DUPLICATE_FLAGS;
            request.wait = true;
            continue;
        }
        switch (request.verb) {
            case Verb::Open:
                if (w == "type") {
                    if (haveType) return MCIERR_DUPLICATE_FLAGS;
                    haveType = true;
                    rc = next(i, request.type);
                    request.type = Lower(request.type);
                } else if (w == "alias") {
                    if (haveAlias) return MCIERR_DUPLICATE_FLAGS;
                    haveAlias = true;
                    rc = next(i, request.alias);
                } else if (w == "shareable") {
                    if (haveShareable) return MCIERR_DUPLICATE_FLAGS;
                    haveShareable = request.shareable = true;
                } else {
                    return MCIERR_UNRECOGNIZED_KEYWORD;
                }
                break;
            case Verb::Play:
                if (w == "from") {
                    if (haveFrom) return MCIERR_DUPLICATE_FLAGS;
                    haveFrom = true;
                    rc = next(i, request.from);
                } else if (w == "to") {
                    if (haveTo) return MCIERR_DUPLICATE_FLAGS;
                    haveTo = true;
                    rc = next(i, request.to);
                } else {
                    return MCIERR_UNRECOGNIZED_KEYWORD;
                }
                break;
            case Verb::Seek:
                if (w != "to") return MCIERR_UNRECOGNIZED_KEYWORD;
                if (haveTo) return MCIERR_DUPLICATE_FLAGS;
                haveTo = true;
                rc = next(i, request.to);
                if (Lower(request.to) == "start" || Lower(request.to) == "end")
                    request.to = Lower(request.to);
                break;
            case Verb::Set:
                // In "set cd time format msf", i stands on "time"; the ++i below moves it to
                // "format" and next() to "msf".
                if (w != "time" || !nextIs(i, "format")) return MCIERR_UNRECOGNIZED_KEYWORD;
                if (haveItem) return MCIERR_DUPLICATE_FLAGS;
                haveItem = true;
                ++i;
                {
                    std::string f;
                    if ((rc = next(i, f)) != 0) return rc;
                    f = Lower(f);
                    if (f == "ms" || f == "milliseconds")
                        request.format = TimeFormat::Milliseconds;
                    else if (f == "msf")
                        request.format = TimeFormat::Msf;
                    else
                        return MCIERR_BAD_TIME_FORMAT;
                }
                break;
            case Verb::Status:
                if (w == "length") {
                    // The track is read only if the item was accepted; an error from either call
                    // leaves through rc below the switch.
                    if (!(rc = item(StatusItem::Length))) rc = readTrack(i);
                } else if (w == "position") {
                    if (!(rc = item(StatusItem::Position))) rc = readTrack(i);
                } else if (w == "start" && nextIs(i, "position")) {
                    // Steps over "position", which the next pass would otherwise take for a second
                    // item and refuse.
                    ++i;
                    rc = item(StatusItem::StartPosition);
                } else if (w == "mode") {
                    rc = item(StatusItem::Mode);
                } else if (w == "ready") {
                    rc = item(StatusItem::Ready);
                } else if (w == "media" && nextIs(i, "present")) {
                    ++i;
                    rc = item(StatusItem::MediaPresent);
                } else if (w == "number" && nextIs(i, "of") && i + 2 < words.size() &&
                           Lower(words[i + 2]) == "tracks") {
                    i += 2;
                    rc = item(StatusItem::NumberOfTracks);
                } else if (w == "current" && nextIs(i, "track")) {
                    ++i;
                    rc = item(StatusItem::CurrentTrack);
                } else if (w == "time" && nextIs(i, "format")) {
                    ++i;
                    rc = item(StatusItem::TimeFormat);
                } else {
                    return MCIERR_UNRECOGNIZED_KEYWORD;
                }
                break;
            case Verb::Close:
            case Verb::Pause:
            case Verb::Resume:
            case Verb::Stop:
                // These verbs take no words of their own, and "notify" and "wait" never get this
                // far.
                return MCIERR_UNRECOGNIZED_KEYWORD;
        }
        if (rc) return rc;
    }

    // Tested after the loop, since "wait" may stand anywhere in the command.
    if ((request.verb == Verb::Play || request.verb == Verb::Resume) && request.wait)
        return MCIERR_WAIT_NOT_ALLOWED;
    if (request.verb == Verb::Seek && !haveTo) return MCIERR_MISSING_PARAMETER;
    if ((request.verb == Verb::Set || request.verb == Verb::Status) && !haveItem)
        return MCIERR_MISSING_PARAMETER;
    if (request.verb == Verb::Open && haveType && request.type.empty())
        return MCIERR_MISSING_STRING_ARGUMENT;
    return 0;
}

MCIERROR ParsePosition(std::string_view text, TimeFormat format, Ticks& ticks) {
    ticks = 0;
    if (format == TimeFormat::Milliseconds) {
        Ticks ms = 0;
        // Characters are checked apart from size, so that ReadNumber can then fail only because
        // the number is too large, and each mistake gets its own error.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
            return MCIERR_BAD_INTEGER;
        if (!ReadNumber(text, kMaxMs, ms)) return MCIERR_OUTOFRANGE;
        ticks = ms * kTicksPerMs;
        return 0;
    }
    Ticks fields[3] = {0, 0, 0};
    const Ticks limits[3] = {24 * 60, 59, 74};
    int count = 0;
    size_t start = 0;
    while (true) {
        // A fourth field, as in "1:2:3:4", is refused here before it could index past the end of
        // the arrays.
        if (count == 3) return MCIERR_BAD_INTEGER;
        size_t colon = text.find(':', start);
        std::string_view field = text.substr(
            start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        if (field.empty() || field.find_first_not_of("0123456789") != std::string_view::npos)
            return MCIERR_BAD_INTEGER;
        if (!ReadNumber(field, limits[count], fields[count])) return MCIERR_OUTOFRANGE;
        ++count;
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    // Fields left out are still 0. "2:05" gives (2 * 60 + 5) * 75 = 9375 frames, or 9375000 ticks.
    ticks = ((fields[0] * 60 + fields[1]) * 75 + fields[2]) * kTicksPerFrame;
    return 0;
}

std::string FormatPosition(Ticks ticks, TimeFormat format) {
    // A position before the start is shown as 0, so no minus sign reaches the text.
    if (ticks < 0) ticks = 0;
    if (format == TimeFormat::Milliseconds) return std::to_string(ticks / kTicksPerMs);
    const long long frames = ticks / kTicksPerFrame;
    char text[64];
    // 9380 frames give 9380 / 4500 = 2 minutes, 125 % 60 = 5 seconds and 9380 % 75 = 5 frames:
    // "02:05:05". Minutes do not roll over into hours, so one hour is "60:00:00".
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", frames / (75 * 60), frames / 75 % 60,
                  frames % 75);
    return text;
}

}  // namespace plat::mci
