// The process-wide world-data store behind the combo box's country and city lists, and the reader
// of the time-zone list ("world/timezone.data").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/draw/world_data.h"

// The one store, created empty on the first call and deleted by the at-exit manager of the UI
// context; null only when it cannot be allocated. Safe to call from several threads at once.
WorldData* GetWorldData();

// The display texts of a time-zone file: UTF-16LE after the mark FF FE, up to the first U+0000,
// one record per "@"-separated piece (empty pieces included). The last record ends at the two
// characters after its first ":", or at its end when fewer follow. Nothing without the mark.
std::vector<std::u16string> ReadTimeZoneRecords(const uint8_t* data, size_t length);
// "world/timezone.data" through the document reader.
std::vector<std::u16string> LoadTimeZoneRecords(const ResourceDocumentReader& reader = ReadResourceDocument);
