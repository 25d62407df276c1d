// The signed byte ranges and the CMS of a signed PDF, written beside it as FILE.ranges and
// FILE.cms for openssl.
#pragma once

#include <string>

#include "../pdf/objects/tool_test_util.h"

namespace signedsplit {

// False without a byte range or when the contents do not decode.
inline bool SplitSigned(const std::string& file) {
    return tooltest::Shell("python3 - " + tooltest::Quoted(file) + " <<'EOF'\n"
                           "import re,sys\n"
                           "f=sys.argv[1]; d=open(f,'rb').read()\n"
                           "m=re.search(rb'/ByteRange\\s*\\[\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)',d)\n"
                           "a,b,c,e=map(int,m.groups())\n"
                           "open(f+'.ranges','wb').write(d[a:a+b]+d[c:c+e])\n"
                           "h=bytes.fromhex(d[a+b+1:c-1].decode())\n"
                           "n=int.from_bytes(h[2:4],'big')+4 if h[1]==0x82 else int.from_bytes(h[2:5],'big')+5\n"
                           "open(f+'.cms','wb').write(h[:n])\n"
                           "EOF")
               .m_nExit == 0;
}

} // namespace signedsplit
