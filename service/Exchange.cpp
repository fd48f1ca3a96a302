/*
 * Reads a request's headers, cookies and parameters through the HTTP library's lookups on the
 * connection; each answers empty when there is no connection or no such value, and Param prefers
 * the query over the decoded form fields.
 */
#include "Exchange.h"

#include <microhttpd.h>

namespace zelvo::service {
namespace {

std::string Value(MHD_Connection* connection, MHD_ValueKind kind, const char* name) {
  const char* value = connection ? MHD_lookup_connection_value(connection, kind, name) : nullptr;
  return value ? value : "";
}

}  // namespace

std::string Request::Header(const char* name) const { return Value(connection, MHD_HEADER_KIND, name); }

std::string Request::Cookie(const char* name) const { return Value(connection, MHD_COOKIE_KIND, name); }

std::string Request::Param(const char* name) const {
  if (connection && MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, name))
    return Value(connection, MHD_GET_ARGUMENT_KIND, name);
  const auto field = form.find(name);
  return field == form.end() ? std::string() : field->second;
}

}  // namespace zelvo::service
