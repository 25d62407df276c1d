// Where a CFF font set comes from for the font tool, its tests and its benchmark: a
// bare CFF file, the 'CFF ' table of an OpenType font or of one face of a
// collection (a small sfnt directory read), or an embedded font stream of a PDF file.
#pragma once

#include <cstdint>
#include <string>

#include "streams/bufferedstream.h"
#include "streams/embeddedstream.h"
#include "streams/filestream.h"

namespace fonttool {

// A stream over the CFF data of a file: the 'CFF ' table of face `face` of an
// OpenType font or collection, the whole file otherwise. Null (with *error set) when
// the file cannot be opened or has no such table.
using ByteStreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

inline ByteStreamPtr OpenCFFData(const char* path, int face, std::string* error) {
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path, BSE::CFileStream::eRead));
    if (!file->IsValid()) {
        *error = "cannot open file";
        return ByteStreamPtr();
    }
    BSE::CBufferedInputStream in(file.Get(), true, 4096);
    const std::int64_t tag = in.ReadUInt32();
    std::int64_t directory = 0;
    if (tag == 0x74746366) { // 'ttcf'
        in.ReadUInt32();
        const std::int64_t faces = in.ReadUInt32();
        if (face < 0 || face >= faces || !in.Seek(12 + 4 * static_cast<std::int64_t>(face))) {
            *error = "no such face in the collection";
            return ByteStreamPtr();
        }
        directory = in.ReadUInt32();
    } else if (tag != 0x00010000 && tag != 0x4f54544f && tag != 0x74727565) { // 'OTTO', 'true'
        file->Reset();
        return ByteStreamPtr(file.Get());
    }
    if (directory < 0 || !in.Seek(directory + 4)) {
        *error = "invalid table directory";
        return ByteStreamPtr();
    }
    const int tables = in.ReadUInt16();
    in.Seek(directory + 12);
    for (int i = 0; i < tables; ++i) {
        const std::int64_t tableTag = in.ReadUInt32();
        in.ReadUInt32(); // checksum
        const std::int64_t offset = in.ReadUInt32();
        const std::int64_t length = in.ReadUInt32();
        if (tableTag < 0 || offset < 0 || length < 0)
            break;
        if (tableTag == 0x43464620) { // 'CFF '
            return ByteStreamPtr(new BSE::CEmbeddedStream(file.Get(), offset, length));
        }
    }
    *error = "no 'CFF ' table";
    return ByteStreamPtr();
}

} // namespace fonttool
