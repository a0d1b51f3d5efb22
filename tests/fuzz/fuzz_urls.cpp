// The URL and list helpers on arbitrary text.
#include "fuzz_support.h"

#include "rules/lib_riphtml.h"
#include "util/lib_string.h"
#include "util/vbnum.h"

#include <cmath>

using FuzzSupport::Check;
using namespace Lib_ripHTML;

namespace {

bool DirectoryOrEmpty(const QString &url)
{
    return url.isEmpty() || url.endsWith(u'/');
}

// Accepts a list only when it is empty or made of CR LF terminated lines that all pass ok; a bare
// LF stays inside its line. Example: "a\r\n\r\n" checks "a", then the empty line, and passes;
// "a\r\nb" fails at the first test.
bool EveryLine(const QString &list, bool (*ok)(QStringView))
{
    // A last line without CR LF would never be handed to ok, so such a list is rejected before the
    // scan.
    if (!list.isEmpty() && !list.endsWith(QStringLiteral("\r\n")))
        return false;
    qsizetype at = 0;
    for (;;) {
        const qsizetype end = list.indexOf(QStringLiteral("\r\n"), at);
        // Because the list ends with CR LF, the last match moves at to the list's size, so this
        // holds once every line has passed.
        if (end < 0)
            return at == list.size();
        if (!ok(QStringView(list).mid(at, end - at)))
            return false;
        // Steps over the two characters of CR LF to the next line's start.
        at = end + 2;
    }
}

// A line passes as an http or https address of 10 to 128 characters that holds a dot and none of
// the characters listed below.
bool CleanLink(QStringView line)
{
    if (!line.startsWith(u"http://") && !line.startsWith(u"https://"))
        return false;
    if (line.size() < 10 || line.size() > 128 || !line.contains(u'.'))
        return false;
    for (const QChar c : line) {
        if (QStringView(u" #%<>\"{}|\\^[]").contains(c))
            return false;
    }
    return true;
}

// A line passes when it has at most 70 characters and neither a question mark nor a comma.
bool MailLine(QStringView line)
{
    return line.size() <= 70 && !line.contains(u'?') && !line.contains(u',');
}

} // namespace

// Input splits into a mode byte, a start byte, a first piece a and the rest b; mode >> 2 gives b
// its own text mode from the same byte.
static void Input(FuzzSupport::Reader &in)
{
    const int mode = in.Byte();
    // Gives start a value from 1 to 128.
    const int start = 1 + in.Byte() % 128; // positions count from 1
    const QString a = FuzzSupport::Text(in.Piece(), mode);
    const QString b = FuzzSupport::Text(in.Rest(), mode >> 2);

    const QString base = BaseURL(a);
    Check(DirectoryOrEmpty(base), "BaseURL ends with /");
    // Allows a base that is a itself with a slash appended.
    Check(base.isEmpty() || a.startsWith(base) || base == a + u'/', "BaseURL keeps the URL's front");
    const QString parent = ParentURL(a);
    Check(DirectoryOrEmpty(parent), "ParentURL ends with /");
    Check(DirectoryOrEmpty(ParentURL(ParentURL(base))), "ParentURL of a directory ends with /");
    const QString domain = DomainURL(a);
    // The domain must be a front part of the base that is followed there by a slash.
    Check(domain.isEmpty() || (base.startsWith(domain) && base.at(domain.size()) == u'/'),
          "DomainURL is the front of the base");

    const QString resolved = ResolveLink(a, b);
    const QString resolvedFromBase = ResolveLink(base, b);
    // Bounds the resolved link by the two inputs' combined length.
    Check(resolvedFromBase.size() <= base.size() + b.size(), "ResolveLink adds nothing of its own");
    (void)resolved;
    (void)ResolveRelativeLinks(b, a);

    const QString clean = CleanAbsoluteLinks(b);
    Check(EveryLine(clean, CleanLink), "CleanAbsoluteLinks keeps clean absolute links");
    Check(Lib_string::LineCount(clean) <= Lib_string::LineCount(b), "CleanAbsoluteLinks adds no line");
    // Addresses in page text: clean links found in the text, each once, none already known.
    const QString textLinks = TextLinks(b, clean);
    Check(EveryLine(textLinks, CleanLink), "TextLinks gives clean absolute links");
    // The always-true test only checks the CR LF shape. An unchanged size against clean means no
    // line was already known, and an unchanged line count against an empty list means no line
    // appears twice.
    Check(EveryLine(textLinks, [](QStringView) { return true; })
              && UnseenLines(textLinks, clean).size() == textLinks.size()
              && Lib_string::LineCount(UnseenLines(textLinks, QString())) == Lib_string::LineCount(textLinks),
          "TextLinks repeats nothing");
    const QString popUps = PopUpAddresses(b);
    Check(Lib_string::LineCount(popUps) <= Lib_string::LineCount(b), "PopUpAddresses adds no line");
    (void)HostInJp(a);
    (void)HoldsSplitPart(a);
    const QString mail = FilterMailAddresses(b);
    Check(EveryLine(mail, MailLine), "FilterMailAddresses cuts at ? and ,");
    Check(Lib_string::LineCount(mail) <= Lib_string::LineCount(b), "FilterMailAddresses adds no line");

    // The line-list helpers the rules are built from.
    const QString lines = Lib_string::FilterLines(b, a);
    Check(Lib_string::LineCount(lines) <= Lib_string::LineCount(b), "FilterLines adds no line");
    (void)Lib_string::ExtractAll(b, a.left(3), a.mid(3, 2));
    (void)Lib_string::FirstWordFound(b, a);
    (void)Lib_string::AllWordsFound(b, a);
    const int n = Lib_string::LineCount(b);
    // Line n + 1 lies one past the last line, so the text must be empty.
    Check(Lib_string::GetLine(b, n + 1).isEmpty(), "no line after the last");
    (void)Lib_string::GetLine(b, start - 2);
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        const int at = Lib_string::InStr(start, b, a, cs);
        // A match is a 1-based position from start up to the text's size; 0 means none. Example:
        // start 1, b "xab", a "ab" gives 2, and b.mid(1) starts with "ab".
        Check(at == 0 || (at >= start && at <= b.size()), "InStr within the text");
        if (at > 0 && !a.isEmpty())
            Check(QStringView(b).mid(at - 1).startsWith(a, cs), "InStr points at the needle");
    }

    // Numbers as the settings file and number boxes read them.
    const double v = VbNum::Val(a);
    // The text shows 15 digits, so it reads back as itself from the first rounding on.
    const QString shown = VbNum::ShortestText(v);
    // Infinities and NaN are left out of the read-back check.
    if (std::isfinite(v))
        Check(VbNum::ShortestText(VbNum::Val(shown)) == shown, "a number's shortest text reads back");
    (void)VbNum::ToNumber(b);
    (void)VbNum::RoundHalfEven(v);
}

GATHRO_FUZZ_TARGET(FuzzSupport::NothingToPrepare, Input)
