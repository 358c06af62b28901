// The translations of the texts shown outside Qt (ops/, link/, dunelctl), generated at build time
// from the translation files in translations/ (see text_catalog.py there).
#pragma once

#include <span>

namespace dunel::ops::detail {

struct CatalogEntry {
    const char* context;
    const char* source;
    const char* english;      // nullptr: not translated
    const char* traditional;  // nullptr: not translated
};

// Sorted by context, then source (byte order, as strcmp).
std::span<const CatalogEntry> catalog();

}  // namespace dunel::ops::detail
