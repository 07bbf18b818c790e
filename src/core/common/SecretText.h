// Text that must not outlive its use (a password): its bytes are overwritten when it is cleared or destroyed
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// Holds a secret in memory of its own, which copies, moves and the end of its life never leave behind readable.
// Never hand view() to the log.
class SecretText
{
public:
    SecretText() = default;
    explicit SecretText(std::string_view text);
    SecretText(const SecretText& other);
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(const SecretText& other);
    SecretText& operator=(SecretText&& other) noexcept;
    ~SecretText();

    std::string_view view() const;
    bool empty() const;
    void clear();
    void append(std::string_view text);

private:
    std::vector<char> m_bytes;
};

// Overwrites every character of text, then empties it.
void wipe(std::string& text);

} // namespace kestrun
