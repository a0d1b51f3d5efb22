/*
 * Table-driven tests for the robots.txt matcher. Each row of allowed_data pairs a robots file with
 * a path and the expected verdict, and allowed parses that file for the agent "gathro" before
 * asking Robots::Allowed about the path. fromStatus_data and fromStatus cover a fetch that
 * produced no file at all, judged only by the status code and whether the server answered. Rows
 * share no state, so each one can be read on its own.
 */
#include <QtTest>

#include "fetch/robots.h"

// robots.txt: which group applies, the longest match, Allow on a tie, wildcards, and what
// a missing or broken file means.
class TstRobots : public QObject
{
    Q_OBJECT
private slots:
    void allowed_data();
    void allowed();
    void fromStatus_data();
    void fromStatus();
};

void TstRobots::allowed_data()
{
    QTest::addColumn<QByteArray>("robots");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("allowed");
    // One star group that forbids a folder; the next four rows probe prefix matching and letter
    // case against it.
    const QByteArray basic = "User-agent: *\nDisallow: /private/\n";
    QTest::newRow("disallowed folder") << basic << QByteArray("/private/a.html") << false;
    QTest::newRow("outside the folder") << basic << QByteArray("/public/a.html") << true;
    // The path "/private" is one character shorter than the rule "/private/", so the rule is not a
    // prefix of it and nothing matches.
    QTest::newRow("the folder name without its slash") << basic << QByteArray("/private") << true;
    QTest::newRow("rules are case-sensitive") << basic << QByteArray("/PRIVATE/a.html") << true;
    // Allow "/a/open/" (8 characters) is longer than Disallow "/a/" (3), so it wins beneath
    // itself; elsewhere under "/a/" only the disallow matches.
    const QByteArray longest = "User-agent: *\nDisallow: /a/\nAllow: /a/open/\n";
    QTest::newRow("a longer allow wins") << longest << QByteArray("/a/open/x.html") << true;
    QTest::newRow("the shorter disallow holds elsewhere") << longest << QByteArray("/a/closed/x.html") << false;
    // The reverse case: Disallow "/b/secret" (9 characters) beats Allow "/b/" (3) and matches
    // "/b/secret.html" as a prefix.
    const QByteArray longer = "User-agent: *\nAllow: /b/\nDisallow: /b/secret\n";
    QTest::newRow("a longer disallow wins") << longer << QByteArray("/b/secret.html") << false;
    // Both rules are the same length and both match, so the tie goes to Allow.
    const QByteArray tie = "User-agent: *\nDisallow: /c/\nAllow: /c/\n";
    QTest::newRow("allow wins a tie") << tie << QByteArray("/c/x") << true;
    // The group naming gathro replaces the star group entirely, even though the star group
    // disallows "/"; "/yes.html" lies outside "/no/".
    QTest::newRow("our own group before the star") << QByteArray("User-agent: *\nDisallow: /\n\nUser-agent: gathro\nDisallow: /no/\n")
                                                   << QByteArray("/yes.html") << true;
    // The agent token "Gathro/1.0" still selects this group: the name is matched without regard to
    // case, and the "/1.0" after it does not stop the match.
    QTest::newRow("our own group, in any letter case") << QByteArray("User-agent: Gathro/1.0\nDisallow: /no/\n")
                                                       << QByteArray("/no/x") << false;
    // The only group names another agent and there is no star group, so no rules apply and the
    // path is allowed.
    QTest::newRow("another robot's group does not bind") << QByteArray("User-agent: otherbot\nDisallow: /\n")
                                                         << QByteArray("/x") << true;
    // Consecutive User-agent lines share the rule set that follows them.
    QTest::newRow("two agents in one group") << QByteArray("User-agent: otherbot\nUser-agent: gathro\nDisallow: /x\n")
                                             << QByteArray("/x/y") << false;
    // An empty Disallow value matches no path.
    QTest::newRow("empty disallow allows all") << QByteArray("User-agent: *\nDisallow:\n") << QByteArray("/x") << true;
    // The star covers any run of characters, here "bin/a"; the query after ".cgi" does not stop
    // the prefix from matching.
    QTest::newRow("star in the middle") << QByteArray("User-agent: *\nDisallow: /*.cgi\n") << QByteArray("/bin/a.cgi?x=1")
                                        << false;
    // "$" requires the pattern to end where the path ends; "?x" follows ".php", so there is no
    // match and the path is allowed.
    QTest::newRow("dollar anchors the end") << QByteArray("User-agent: *\nDisallow: /*.php$\n")
                                            << QByteArray("/a.php?x") << true;
    QTest::newRow("dollar matches at the end") << QByteArray("User-agent: *\nDisallow: /*.php$\n")
                                               << QByteArray("/a.php") << false;
    // The query string is part of the compared path.
    QTest::newRow("query counts") << QByteArray("User-agent: *\nDisallow: /search?\n") << QByteArray("/search?q=1") << false;
    // "%7E" in the rule and "~" in the path compare equal once both are decoded.
    QTest::newRow("percent-encoding compared decoded") << QByteArray("User-agent: *\nDisallow: /%7Euser/\n")
                                                       << QByteArray("/~user/a") << false;
    // "#" starts a comment that runs to the end of the line, and the CR before the LF is dropped.
    QTest::newRow("comments and CR LF") << QByteArray("# hello\r\nUser-agent: * # all\r\nDisallow: /tmp # no\r\n")
                                        << QByteArray("/tmp/x") << false;
    // Lines that are not directives are ignored; with no rules left, every path is allowed.
    QTest::newRow("a broken file allows what it does not forbid") << QByteArray("<html>not found</html>\n\x01\x02")
                                                                   << QByteArray("/x") << true;
    // "/robots.txt" is exempt even under Disallow "/".
    QTest::newRow("robots.txt itself is always allowed") << QByteArray("User-agent: *\nDisallow: /\n")
                                                         << QByteArray("/robots.txt") << true;
    QTest::newRow("disallow all") << QByteArray("User-agent: *\nDisallow: /\n") << QByteArray("/") << false;
}

void TstRobots::allowed()
{
    QFETCH(QByteArray, robots);
    QFETCH(QByteArray, path);
    QFETCH(bool, allowed);
    // Parse takes the agent name the groups are matched against; Allowed then judges the path
    // against the chosen group.
    QCOMPARE(Robots::Allowed(Robots::Parse(robots, "gathro"), path), allowed);
}

void TstRobots::fromStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("allowed");
    // 4xx answers count as having no file, so everything is allowed; 5xx answers and no answer at
    // all forbid everything.
    QTest::newRow("missing (404): all allowed") << 404 << true << true;
    QTest::newRow("forbidden (403): all allowed") << 403 << true << true;
    QTest::newRow("server error: all disallowed") << 503 << true << false;
    QTest::newRow("no answer: all disallowed") << 0 << false << false;
}

void TstRobots::fromStatus()
{
    QFETCH(int, status);
    QFETCH(bool, answered);
    QFETCH(bool, allowed);
    // FromStatus builds rules without any file body; a single fixed path is enough because each
    // verdict covers the whole site.
    QCOMPARE(Robots::Allowed(Robots::FromStatus(status, answered), "/page.html"), allowed);
}

// QTEST_APPLESS_MAIN runs the tests without creating any application object.
QTEST_APPLESS_MAIN(TstRobots)
#include "tst_robots.moc"
