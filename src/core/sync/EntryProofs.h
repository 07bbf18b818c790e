// The proofs of entries fetched in pieces: each entry's content against the SHA-256 the signed entry list gives it
#pragma once

#include "core/archive/ZipEngine.h"
#include "core/sync/ArchiveEntries.h"

#include <vector>

namespace kestrun::sync {

// The proofs for the engine (archive::TZipMaster::setContentProofs) of entries checked with ContentCheck::Sha256:
// each named entry's content must have its listed SHA-256; an entry not among them needs none. Unset (nothing to
// prove) for entries checked by CRC-32, which the engine checks anyway.
archive::ContentProofs proofsOf(const std::vector<SyncEntry>& entries, ContentCheck check);

} // namespace kestrun::sync
