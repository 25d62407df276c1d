/*
 * Writes errors and coded messages to a text log, and in the second handler also keeps the last
 * error. Output goes through m_pLog, and every write path checks HasLog first, since the log
 * pointer may be null. Both handlers share the base class's nesting level and m_bAtLineStart,
 * which decides whether the next piece is indented. CAPIErrorHandler reuses the logging of its
 * base as an echo, then takes over the error and later answers its text from an own buffer.
 */
#include "streams/streamerrorhandler.h"

#include <vector>

#include "base/messages.h"
#include "base/text.h"

namespace BSE {

namespace {

// Must stay equal to the length of m_szMessage, which is passed to CopyMessage with this size.
constexpr std::size_t kMessageUnits = 512;

// The whole message of the error, cut to size - 1 units, into buffer.
void CopyMessage(const IError* error, unsigned short* buffer, std::size_t size) {
    // Set first, so that the returns below leave an empty text.
    buffer[0] = 0;
    std::size_t needed = error->GetMessage(nullptr, 0);
    if (needed == 0)
        return;
    if (needed <= size) {
        error->GetMessage(buffer, size);
        return;
    }
    // Taken only when more than size units are needed, so a message needing exactly 512 skips the
    // extra allocation.
    std::vector<unsigned short> whole(needed);
    if (error->GetMessage(whole.data(), whole.size()) == 0)
        return;
    // With size 512, up to 511 units are copied; the last place is then set to 0 so that a cut
    // text is terminated.
    StrNCpyU16(buffer, whole.data(), size - 1);
    buffer[size - 1] = 0;
}

char SeverityLetter(int severity) { return severity == 2 ? 'E' : severity == 1 ? 'W' : 'I'; }

} // namespace

CStreamErrorHandler::CStreamErrorHandler(IBasicStream<unsigned char>* stream, int encoding) {
    if (!IsNull(stream))
        SetStream(stream, encoding);
}

CStreamErrorHandler::~CStreamErrorHandler() = default;

void CStreamErrorHandler::SetStream(IBasicStream<unsigned char>* stream, int encoding) {
    // The new stream is built before the pointer lets go of the old one.
    if (!IsNull(stream) && stream->IsValid())
        m_pLog = new CTextOutputStream(stream, encoding, true, CTextOutputStream::eLineEndLF);
    else
        m_pLog = nullptr;
}

void CStreamErrorHandler::WriteIndentation() {
    for (int32_t level = 0; level < m_iNestingLevel; ++level)
        m_pLog->WriteText("  ", 2);
}

void CStreamErrorHandler::OnReport(uint32_t code, va_list args) {
    if (!HasLog())
        return;
    const unsigned short* format = GetMessageTemplate(code);
    if (format == nullptr)
        return;
    if (m_bAtLineStart)
        WriteIndentation();
    va_list copy;
    // The arguments are read through a copy, which leaves the caller's list unread.
    va_copy(copy, args);
    m_pLog->WriteFormatV(format, copy);
    va_end(copy);
    std::size_t length = StrLenU16(format);
    // Judged by the template, not the formatted text: a line feed that comes from an argument does
    // not count.
    m_bAtLineStart = length > 0 && format[length - 1] == '\n';
    m_pLog->Flush();
}

bool CStreamErrorHandler::OnHandleError(IError* error) {
    if (IsNull(error) || !HasLog())
        return false;
    unsigned short message[kMessageUnits];
    CopyMessage(error, message, kMessageUnits);
    if (m_bAtLineStart)
        WriteIndentation();
    m_pLog->Printf("0x%08X - %c - %S\n", static_cast<unsigned int>(error->GetCode()),
                   SeverityLetter(error->GetSeverity()), message);
    // Only errors of this type carry properties; others end after their first line.
    if (const auto* withProperties = dynamic_cast<const CContextError*>(error)) {
        for (int i = 0; i < withProperties->GetCount(); ++i) {
            const CErrorProperty* property = withProperties->GetAt(i);
            if (property == nullptr || withProperties->IsPropertyInMessage(property->GetName()))
                continue;
            WriteIndentation();
            m_pLog->Printf("    - %s: %S\n", property->GetName(), property->GetText());
        }
    }
    m_bAtLineStart = true;
    m_pLog->Flush();
    // False tells that the error was not kept, so ownership stays with the caller.
    return false;
}

CAPIErrorHandler::CAPIErrorHandler() : CStreamErrorHandler(nullptr, 1) { m_szMessage[0] = 0; }

CAPIErrorHandler::~CAPIErrorHandler() {
    if (m_pLastError != nullptr)
        DeleteError(m_pLastError);
}

// Answers true once the error is kept: from then on this object deletes it, either when another
// error replaces it or in the destructor.
bool CAPIErrorHandler::OnHandleError(IError* error) {
    if (IsNull(error))
        return false;
    // The answer is ignored, because the base only writes the error and the keeping is decided
    // here.
    if (m_bEcho)
        CStreamErrorHandler::OnHandleError(error);
    // The same error may be passed again; deleting it then would leave m_pLastError dangling.
    if (m_pLastError != nullptr && m_pLastError != error)
        DeleteError(m_pLastError);
    m_pLastError = error;
    return true;
}

const unsigned short* CAPIErrorHandler::GetLastErrorMessage() {
    uint32_t code = m_uLastCode;
    m_szMessage[0] = 0;
    // The kept error can be older than the last code, as a code may be reported without an error
    // object, so the codes are compared.
    if (m_pLastError != nullptr && m_pLastError->GetCode() == code) {
        CopyMessage(m_pLastError, m_szMessage, kMessageUnits);
    } else if (code >= 1 && code <= 0x7FFF) {
        CErrnoError system(static_cast<int>(code));
        CopyMessage(&system, m_szMessage, kMessageUnits);
    } else if (const unsigned short* text = GetMessageTemplate(code)) {
        StrNCpyU16(m_szMessage, text, kMessageUnits - 1);
        m_szMessage[kMessageUnits - 1] = 0;
    }
    // A percent sign marks a template whose arguments are not at hand here.
    if (m_szMessage[0] == 0 || StrChrU16(m_szMessage, '%') != nullptr)
        return nullptr;
    return m_szMessage;
}

} // namespace BSE
