#pragma once
#include <QtGlobal>

#include <gumbo.h>

#include <vector>

// One page parsed by gumbo, its tree kept until this object goes. The parser allocates
// every node, attribute and string buffer on its own and frees them one by one; on a
// 200 KB page that was most of the time. Here it takes from large blocks that are all
// dropped at once with the tree. Parse errors are not recorded: nothing reads them.
class GumboTree
{
public:
    GumboTree(const char *bytes, qsizetype size);
    ~GumboTree();
    GumboTree(const GumboTree &) = delete;
    GumboTree &operator=(const GumboTree &) = delete;

    const GumboOutput *output() const { return m_output; }

private:
    static void *Allocate(void *self, size_t size);
    static void Free(void *, void *) {}
    void *Take(size_t size);

    std::vector<char *> m_blocks;
    size_t m_used = 0;
    GumboOutput *m_output = nullptr;
};
