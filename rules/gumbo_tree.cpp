/*
 * Parses one page with gumbo, sending each of its allocations through Take, which hands out slices
 * of 256 KB blocks in order. Free does nothing; the destructor releases every block at once.
 * Requests above a quarter block get a buffer of their own.
 */
#include "rules/gumbo_tree.h"

#include <cstdlib>

namespace {
constexpr size_t kBlock = 256 * 1024;
}

GumboTree::GumboTree(const char *bytes, qsizetype size)
{
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &GumboTree::Allocate;
    options.deallocator = &GumboTree::Free;
    // Allocate receives this as self.
    options.userdata = this;
    options.max_errors = 0;
    m_output = gumbo_parse_with_options(&options, bytes, size_t(size));
}

// The blocks hold the whole tree; gumbo_destroy_output would only walk it.
GumboTree::~GumboTree()
{
    for (char *block : m_blocks)
        std::free(block);
}

void *GumboTree::Allocate(void *self, size_t size)
{
    return static_cast<GumboTree *>(self)->Take(size);
}

void *GumboTree::Take(size_t size)
{
    // Rounds up to a multiple of 16, so 20 bytes takes 32.
    size = (size + 15) & ~size_t(15);
    if (size > kBlock / 4) {
        // A large buffer gets a block of its own, kept before the current one.
        char *own = static_cast<char *>(std::malloc(size));
        if (!own)
            qFatal("out of memory while parsing a page");
        // Keeps the block being filled last, where Take slices from back().
        m_blocks.insert(m_blocks.end() - (m_blocks.empty() ? 0 : 1), own);
        return own;
    }
    if (m_blocks.empty() || m_used + size > kBlock) {
        char *block = static_cast<char *>(std::malloc(kBlock));
        if (!block)
            qFatal("out of memory while parsing a page");
        m_blocks.push_back(block);
        m_used = 0;
    }
    void *at = m_blocks.back() + m_used;
    m_used += size;
    return at;
}
