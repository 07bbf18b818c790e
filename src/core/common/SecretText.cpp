// Text that must not outlive its use
#include "core/common/SecretText.h"

#include <algorithm>
#include <utility>

namespace kestrun {

namespace {

// Zeroes the bytes through a volatile pointer, which the compiler may not leave out as a dead store.
void zero(char* data, std::size_t size)
{
    volatile char* bytes = data;
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

} // namespace

SecretText::SecretText(std::string_view text)
{
    append(text);
}

SecretText::SecretText(const SecretText& other) : SecretText(other.view())
{
}

SecretText::SecretText(SecretText&& other) noexcept : m_bytes(std::move(other.m_bytes))
{
    other.m_bytes.clear(); // the buffer itself moved: nothing of the secret stays behind in other
}

SecretText& SecretText::operator=(const SecretText& other)
{
    if (this != &other) {
        clear();
        append(other.view());
    }
    return *this;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept
{
    if (this != &other) {
        clear();
        m_bytes.swap(other.m_bytes);
    }
    return *this;
}

SecretText::~SecretText()
{
    clear();
}

std::string_view SecretText::view() const
{
    return std::string_view(m_bytes.data(), m_bytes.size());
}

bool SecretText::empty() const
{
    return m_bytes.empty();
}

void SecretText::clear()
{
    // the bytes beyond size() never held the secret: they are only ever reached by append after a clear
    zero(m_bytes.data(), m_bytes.size());
    m_bytes.clear();
}

void SecretText::append(std::string_view text)
{
    if (m_bytes.size() + text.size() > m_bytes.capacity()) {
        // a larger buffer is taken by hand, so that the old one is zeroed before it is given back
        std::vector<char> larger;
        larger.reserve(std::max(2 * m_bytes.capacity(), m_bytes.size() + text.size()));
        larger.assign(m_bytes.begin(), m_bytes.end());
        clear();
        m_bytes.swap(larger);
    }
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

void wipe(std::string& text)
{
    zero(text.data(), text.size());
    text.clear();
}

} // namespace kestrun
