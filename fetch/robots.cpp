/*
 * Reads robots.txt into the rules for one agent and decides whether a path may be fetched. Parse
 * fills two lists at once, one for groups naming the agent and one for "*" groups. Patterns and
 * request paths both go through Normalized, so escapes compare alike, and Allowed keeps the
 * longest pattern that matches.
 */
#include "fetch/robots.h"

namespace Robots {

namespace {

// Cuts a trailing comment before trimming, so "Disallow: /a # note" becomes "Disallow: /a".
QByteArray Trimmed(QByteArray line)
{
    const qsizetype hash = line.indexOf('#');
    if (hash >= 0)
        line.truncate(hash);
    return line.trimmed();
}

// Bytes other than the reserved ones are compared decoded, so "%7E" and "~" match.
QByteArray Normalized(const QByteArray &path)
{
    QByteArray out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char c = path.at(i);
        // Needs two bytes after the percent sign. For example "%7E" becomes "~", while "%2f" stays
        // escaped, as "%2F", because a slash is reserved.
        if (c == '%' && i + 2 < path.size()) {
            bool ok = false;
            const int v = path.mid(i + 1, 2).toInt(&ok, 16);
            if (ok && v > 0x20 && v < 0x7f && v != '/' && v != '?' && v != '%' && v != '*' && v != '$'
                && v != '#' && v != '&' && v != '=') {
                out += char(v);
                i += 2;
                continue;
            }
            out += '%';
            out += path.mid(i + 1, 2).toUpper();
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

// Whether pattern matches path from its start; "*" any run, final "$" the end.
bool Matches(const QByteArray &pattern, const QByteArray &path)
{
    const bool anchored = pattern.endsWith('$');
    const QByteArray p = anchored ? pattern.chopped(1) : pattern;
    // Greedy matching with backtracking to the last star.
    qsizetype pi = 0, si = 0, star = -1, mark = 0;
    while (si < path.size()) {
        if (pi < p.size() && p.at(pi) == '*') {
            star = pi++;
            mark = si;
        } else if (pi < p.size() && p.at(pi) == path.at(si)) {
            ++pi;
            ++si;
        } else if (pi == p.size() && !anchored) {
            return true;
        } else if (star >= 0) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p.at(pi) == '*')
        ++pi;
    return pi == p.size();
}

} // namespace

Rules Parse(const QByteArray &text, const QByteArray &agent)
{
    const QByteArray me = agent.toLower();
    QList<Rule> mine, any;
    bool haveMine = false, haveAny = false;
    // The groups the current rules belong to; a User-agent line after a rule starts a
    // new group.
    bool inMine = false, inAny = false, sawRule = false;
    for (QByteArray line : text.split('\n')) {
        line = Trimmed(line);
        const qsizetype colon = line.indexOf(':');
        // A colon at position 0 leaves no key, so such lines are skipped too.
        if (colon <= 0)
            continue;
        const QByteArray key = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (key == "user-agent") {
            if (sawRule) {
                inMine = inAny = false;
                sawRule = false;
            }
            const QByteArray token = value.toLower();
            if (token == "*") {
                inAny = true;
                haveAny = true;
            } else if (!token.isEmpty() && token.split('/').first().trimmed() == me) {
                inMine = true;
                haveMine = true;
            }
        } else if (key == "allow" || key == "disallow") {
            sawRule = true;
            if (value.isEmpty())
                continue;   // "Disallow:" with nothing allows all
            const Rule rule{key == "allow", Normalized(value)};
            if (inMine)
                mine << rule;
            if (inAny)
                any << rule;
        }
    }
    Rules rules;
    rules.kind = Rules::Kind::Rules;
    // The "*" rules apply only when no group named the agent; with neither, the list is empty and
    // Allowed permits everything.
    rules.rules = haveMine ? mine : (haveAny ? any : QList<Rule>());
    return rules;
}

Rules FromStatus(int status, bool answered)
{
    Rules rules;
    rules.kind = (answered && status >= 400 && status < 500) ? Rules::Kind::AllowAll : Rules::Kind::DisallowAll;
    return rules;
}

bool Allowed(const Rules &rules, const QByteArray &pathAndQuery)
{
    if (rules.kind != Rules::Kind::Rules)
        return rules.kind == Rules::Kind::AllowAll;
    const QByteArray path = Normalized(pathAndQuery.isEmpty() ? QByteArray("/") : pathAndQuery);
    // The robots.txt file itself is always fetchable.
    if (path == "/robots.txt")
        return true;
    qsizetype best = -1;
    bool allowed = true;
    for (const Rule &rule : rules.rules) {
        if (!Matches(rule.pattern, path))
            continue;
        const qsizetype length = rule.pattern.size();
        // Length counts the normalized pattern's bytes, "*" and "$" included. Allow "/a/" beats
        // Disallow "/a" on "/a/b", 3 to 2, and an equal length lets Allow win.
        if (length > best || (length == best && rule.allow)) {
            best = length;
            allowed = rule.allow;
        }
    }
    return allowed;
}

} // namespace Robots
