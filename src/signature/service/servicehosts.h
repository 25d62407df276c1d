// The hosts of the XML signature-service protocols' profile, namespace and result URIs.
// The test peers read this header too: keep one definition per line in the form
// constexpr char kName[] = "value";
#pragma once

namespace SIGSVR {

// The PAdES profile of this system (DSS variant 0).
constexpr char kDssOwnProfileHost[] = "http://ns.pdfa-converter.org";
// The PAdES profile of the DSS service (DSS variant 1).
constexpr char kDssServiceProfileHost[] = "http://dss.pdfa-converter.org";
// The Swisscom All-in profile, schema and result URIs.
constexpr char kSwisscomHost[] = "http://ais.pdfa-converter.org";
// The namespace host of the mobile signature service provider's fault detail.
constexpr char kMobileProviderHost[] = "http://mssp.pdfa-converter.org";

// The Sealsign service: the host of its namespace and SOAP actions, and its message namespace
// (the host's labels in reverse order followed by ".web.message").
constexpr char kSealsignHost[] = "http://sealsign.pdfa-converter.org";
constexpr char kSealsignMessageNamespace[] = "org.pdfa-converter.sealsign.web.message";

} // namespace SIGSVR
