// Keys for the release tests: the fixed RFC 8032 key pair, and the test key pair the build made for the keyed wizard
#pragma once

#include "core/release/Ed25519.h"
#include "core/release/Hex.h"

namespace kestrun::test {

inline release::SecretKey rfcSecret()
{
    return *release::fromHex<32>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
}

inline release::PublicKey rfcPublicKey()
{
    return *release::fromHex<32>("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
}

} // namespace kestrun::test
