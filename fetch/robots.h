#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// robots.txt as RFC 9309 reads it: the group for our user agent (or else the "*" group),
// its Allow and Disallow rules, the longest matching rule deciding and Allow winning a tie.
// "*" in a rule matches any run of characters and a final "$" anchors it at the end.
namespace Robots {

struct Rule
{
    bool allow = false;
    QByteArray pattern;   // percent-encoded as sent on the wire
};

struct Rules
{
    enum class Kind { Rules, AllowAll, DisallowAll };
    Kind kind = Kind::AllowAll;
    QList<Rule> rules;
};

// The rules for agent (matched without letter case against each User-agent line's
// product token) out of a robots.txt body.
Rules Parse(const QByteArray &text, const QByteArray &agent);

// What a robots.txt fetch that came to nothing means: a 4xx status allows everything;
// a 5xx status or no answer at all disallows everything for the job.
Rules FromStatus(int status, bool answered);

// Whether the path (with its query, as in the request line) may be fetched.
bool Allowed(const Rules &rules, const QByteArray &pathAndQuery);

} // namespace Robots
