#pragma once
#include <QByteArray>
#include <QtGlobal>

// A deflate bit stream, for compressed bodies built by hand: bits fill each byte from its
// lowest bit; Huffman codes go in from their highest bit.
class BitWriter
{
public:
    void bits(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1);
    }
    void huffman(quint32 code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            bit((code >> i) & 1);
    }
    QByteArray take()
    {
        if (m_used)
            m_out.append(char(m_byte));
        m_byte = 0;
        m_used = 0;
        return m_out;
    }

private:
    void bit(quint32 b)
    {
        m_byte |= quint8(b << m_used);
        if (++m_used == 8) {
            m_out.append(char(m_byte));
            m_byte = 0;
            m_used = 0;
        }
    }
    QByteArray m_out;
    quint8 m_byte = 0;
    int m_used = 0;
};
