#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

// A page as the HTML parser reads it, with each run of characters beyond ASCII stood in
// for by one private-use character, the same one for the same run. The parser spends most
// of its time per character, and Japanese text is such runs. In every tokenizer state a
// character beyond ASCII is "anything else", so one stands for many without moving the
// parse; the tree builder only asks whether a character is a blank, and names compare
// alike because a run keeps its own mark. A run is kept as the parser reads it (C1
// controls and non-characters become U+FFFD). Text() puts the runs back into the values read.
// A page that holds these private-use characters itself (or as numeric references), or a
// lone surrogate, is given to the parser as written.
class ShortPage
{
public:
    // With shorten false the parser gets the page as written.
    explicit ShortPage(const QString &html, bool shorten = true);

    const QByteArray &bytes() const { return m_bytes; }
    bool isShortened() const { return !m_runs.empty(); }

    // A value the parser gave (UTF-8, from bytes()) as the page wrote it.
    QString Text(const char *utf8) const;

private:
    bool Shorten(const QString &html);
    QString Restored(QString text) const;

    QByteArray m_bytes;
    std::vector<QStringView> m_runs; // by mark number; views into the caller's page or m_replaced
    std::vector<QString> m_replaced; // runs holding characters the parser replaces
};
