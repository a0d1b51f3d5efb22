/*
 * Runs one extraction rule, chosen by its exact name, over the page, its address and the previous
 * output. Run seeds the output with the previous output and wraps input and output in a Work.
 * Every setTxAfter and SetStatus both updates the final value and appends a Change, so the caller
 * can replay the stages in order. Later stages read txAfter back, which makes each stage's result
 * the next one's input. A name with no rule yields a default Output with known false.
 */
#include "rules/rip_rules.h"
#include "rules/lib_riphtml.h"
#include "rules/page_links.h"

#include "fetch/lib_sjis.h"
#include "util/lib_string.h"
#include "util/vbnum.h"

#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace Lib_ripHTML;

namespace RipRules {

namespace {

const QString DQ = u"\""_s;
const QString HrefMark = u"href=\""_s;

// What a rule works on: the input fields and the output it builds stage by stage.
struct Work
{
    // Both are references into Run's own input and output, so a Work must not outlive the Run
    // call.
    const Input &in;
    Output &out;

    const QString &txBefore() const { return in.before; }
    const QString &URL1() const { return in.pageUrl; }
    const QString &txAfter() const { return out.after; }
    void setTxAfter(const QString &text)
    {
        out.after = text;
        out.changes.append({0, text});
    }
    void SetStatus(int panel, const QString &text)
    {
        // Callers pass only panels 1 to 3; there is no range check here.
        out.panels[panel - 1] = text;
        out.changes.append({panel, text});
    }
};

// One stage: names itself in panel 3 (when it has a name) and leaves its result in the
// output box, where the next stage reads it back.
void Stage(Work &m, const QString &panel3, const QString &result)
{
    // A null name leaves panel 3 as it was; an empty but non-null name would blank it.
    if (!panel3.isNull())
        m.SetStatus(3, panel3);
    m.setTxAfter(result);
}

void Complete(Work &m)
{
    m.SetStatus(3, u"complete"_s);
}

void Title(Work &m)
{
    Stage(m, u"<title>...</title>"_s, ExtractBetween(m.txBefore(), u"<title>"_s, u"</title>"_s));
    // The second stage keeps only the first line of the extracted titles.
    Stage(m, u"one of"_s, Lib_string::GetLine(m.txAfter(), 1));
    Complete(m);
}

void HrefAbsolute(Work &m)
{
    Stage(m, u"href=\"...\""_s, ExtractBetween(m.txBefore(), HrefMark, DQ));
    Stage(m, u"http://...\""_s, CleanAbsoluteLinks(m.txAfter()));
    Complete(m);
}

void HrefRelative(Work &m)
{
    Stage(m, u"href=\"...\""_s, ExtractBetween(m.txBefore(), HrefMark, DQ));
    Stage(m, u"URLrel"_s, ResolveRelativeLinks(m.txAfter(), m.URL1()));
    Complete(m);
}

void HrefRelativeLink(Work &m)
{
    Stage(m, u"href=\"...\""_s, ExtractBetween(m.txBefore(), HrefMark, DQ));
    Stage(m, u"include \"link\""_s, LinesContaining(m.txAfter(), u"link"_s));
    Stage(m, u"URLrel"_s, ResolveRelativeLinks(m.txAfter(), m.URL1()));
    Complete(m);
}

// "[frame src]" and "[img src]": the tag's sources, absolute ones first.
void TagSources(Work &m, const QString &panel3, const QString &tagMark)
{
    Stage(m, panel3, ExtractBetween(m.txBefore(), tagMark, u">"_s));
    Stage(m, u"src=\"...\""_s, ExtractBetween(m.txAfter(), u"src=\""_s, DQ));
    // Both branches read this copy of the sources, so the relative links are resolved from the src
    // values and not from the absolute result; the panel 3 steps are recorded without touching the
    // output box.
    const QString sources = m.txAfter();
    m.SetStatus(3, u"http://...\""_s);
    const QString absolute = CleanAbsoluteLinks(sources);
    m.SetStatus(3, u"URLrel"_s);
    const QString relative = ResolveRelativeLinks(sources, m.URL1());
    m.setTxAfter(absolute + relative);
    Complete(m);
}

void OnClick(Work &m)
{
    // Unlike the staged rules, this one never names stages in panel 3 and never reports complete.
    m.setTxAfter(ExtractBetween(m.txBefore(), u"onclick="_s, u">"_s));
    m.setTxAfter(ExtractBetween(m.txAfter(), u"'"_s, u"'"_s));
    const QString pieces = m.txAfter();
    m.setTxAfter(CleanAbsoluteLinks(pieces) + ResolveRelativeLinks(pieces, m.URL1()));
}

// Raw href values; only the lower-case marker counts here.
void Split(Work &m)
{
    const QString in = m.txBefore();
    QString out;
    // For the text `x href="a" y href="b"`, the pieces are `a" y ` and `b"`, giving `href="a` and
    // `href="b`, each followed by CR LF; the marker is kept in the output.
    qsizetype pos = in.indexOf(HrefMark, 0, Qt::CaseSensitive);
    while (pos >= 0) {
        const qsizetype start = pos + HrefMark.size();
        const qsizetype next = in.indexOf(HrefMark, start, Qt::CaseSensitive);
        const QString piece = in.mid(start, next < 0 ? -1 : next - start);
        out += HrefMark + Lib_sjis::LeftOf(piece, DQ) + Lib_string::CRLF;
        pos = next;
    }
    m.setTxAfter(out);
}

void Mail(Work &m)
{
    m.setTxAfter(ExtractBetween(m.txBefore(), HrefMark, DQ));
    m.setTxAfter(ExtractBetween(m.txAfter(), u"mailto:"_s, Lib_string::CRLF));
    m.setTxAfter(FilterMailAddresses(m.txAfter()));
}

void SearchGoo(Work &m)
{
    m.setTxAfter(ExtractBetween(m.txBefore(), u"?DEST="_s, DQ));
    m.setTxAfter(CleanAbsoluteLinks(m.txAfter()));
}

void WordsOr(Work &m)
{
    // The words come from the previous output and are searched for in the page; found is set only
    // on a hit.
    const QString found = Lib_string::FirstWordFound(m.txBefore(), m.txAfter());
    if (found.isEmpty()) {
        m.SetStatus(1, u"False"_s);
        return;
    }
    m.SetStatus(1, u"True"_s);
    m.out.found = found;
}

void WordsAnd(Work &m)
{
    // Only panel 1 changes; the output box keeps the previous output.
    const bool all = Lib_string::AllWordsFound(m.txBefore(), m.txAfter());
    m.SetStatus(1, all ? u"True"_s : u"False"_s);
}

// URL1 holds the line number. A text that is no number, or a number below 1, names no
// line, so the output becomes empty as it does for a number past the last line.
void OneOfLst(Work &m)
{
    // Works on the previous output, not the page. "2.5" rounds to 2 and "3.5" to 4; "0.4" rounds
    // to 0 and gives an empty output; 1e12 is clamped to INT_MAX.
    const std::optional<double> number = VbNum::ToNumber(m.URL1());
    int n = 0;
    if (number && std::isfinite(*number)) {
        const double rounded = VbNum::RoundHalfEven(*number);
        if (rounded >= 1)
            n = rounded > INT_MAX ? INT_MAX : int(rounded);
    }
    m.setTxAfter(n >= 1 ? Lib_string::GetLine(m.txAfter(), n) : QString());
}

void BbsLinks(Work &m)
{
    m.setTxAfter(ExtractBetween(m.txBefore(), HrefMark, DQ));
    m.setTxAfter(CleanAbsoluteLinks(m.txAfter()));
    const QString links = m.txAfter();
    // The bbs lines come first, then the board lines; a link holding both words appears in both
    // parts.
    m.setTxAfter(LinesContaining(links, u"bbs"_s) + LinesContaining(links, u"board"_s));
}

} // namespace

Output Run(const QString &name, const Input &input)
{
    Output out;
    // Rules that never set the output, such as [WordsOr] and [WordsAnd], leave the previous output
    // in place.
    out.after = input.after;
    Work m{input, out};
    out.known = true;
    if (name == u"[title]")
        Title(m);
    else if (name == u"[frame src]")
        TagSources(m, u"<frame...>"_s, u"<frame"_s);
    else if (name == u"[href URLa]")
        HrefAbsolute(m);
    else if (name == u"[href URLr]")
        HrefRelative(m);
    else if (name == u"[href URLr link]")
        HrefRelativeLink(m);
    else if (name == u"[img src]")
        TagSources(m, u"<img...>"_s, u"<img"_s);
    else if (name == u"[OnClick]")
        OnClick(m);
    else if (name == u"[split]")
        Split(m);
    else if (name == u"[mail]")
        Mail(m);
    else if (name == u"[search Goo]")
        SearchGoo(m);
    else if (name == u"[URL base]")
        m.setTxAfter(BaseURL(m.URL1()));
    else if (name == u"[URL up]")
        m.setTxAfter(ParentURL(m.URL1()));
    else if (name == u"[URL upup]")
        m.setTxAfter(ParentURL(ParentURL(m.URL1())));
    else if (name == u"[URL domain]")
        m.setTxAfter(DomainURL(m.URL1()));
    else if (name == u"[WordsOr]")
        WordsOr(m);
    else if (name == u"[WordsAnd]")
        WordsAnd(m);
    else if (name == u"[OneOfLst]")
        OneOfLst(m);
    else if (name == u"[RIP xURL]")
        m.setTxAfter(RemoveExcluded(m.txAfter()));
    else if (name == u"[BBS URLa]")
        BbsLinks(m);
    else if (name == u"[page links]") {
        // Parses the whole page as HTML5 in one stage; a page at a .css address is read as a style
        // sheet.
        Stage(m, u"HTML5"_s, PageLinks::RuleOutput(m.txBefore(), m.URL1()));
        Complete(m);
    } else
        out = Output();
    return out;
}

} // namespace RipRules
