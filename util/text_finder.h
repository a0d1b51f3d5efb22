#pragma once
#include <QByteArray>
#include <QString>

#include <vector>

// Finds the first occurrence of a piece of text in one long text that is searched again
// and again, such as the view of the link table: one-byte characters, mostly padding
// blanks. Such a text is kept as bytes with every run of blanks shrunk to one mark, so a
// search reads a fraction of it; any other text is searched as it is. The answers are
// those of QString::indexOf, case-sensitive, from the first character.
class TextFinder
{
public:
    void setText(const QString &text);
    qsizetype indexOf(const QString &needle) const;

private:
    QString m_text;
    bool m_packed = false;
    QByteArray m_bytes;                 // the text with each run of 2 or more blanks as one Mark
    std::vector<qsizetype> m_marks;     // where each Mark stands in m_bytes
    std::vector<qsizetype> m_extra;     // blanks removed up to and including each Mark
};
