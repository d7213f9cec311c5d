/*
 * IncludeLog::Answer resolves one include request and stores each handler answer under its quoted
 * form, header and including file, so each distinct lookup reaches the handler once, even across
 * Restart. Every answer is also appended to the request list in asking order.
 */
#include "shaderjob.h"

namespace d3dx9 {

IncludeLog::IncludeLog(IncludeHandler handler, std::string sourceName)
    : m_handler(std::move(handler)), m_sourceName(std::move(sourceName)) {}

const std::optional<IncludedFile>& IncludeLog::Answer(const IncludeRequest& request) {
  static const std::optional<IncludedFile> kMissing;
  const bool fromText = request.from < 0;
  // A request from an unknown index, or from one whose file was not found, is recorded as missing
  // without asking the handler.
  const bool fromKnown = !fromText && static_cast<size_t>(request.from) < m_requests.size() &&
                         m_requests[request.from].second;
  if (!fromText && !fromKnown) {
    m_requests.emplace_back(request, kMissing);
    // The reference points into m_requests and is invalidated by the next Answer or Restart.
    return m_requests.back().second;
  }
  const std::string& includer = fromText ? m_sourceName : m_requests[request.from].second->name;
  const auto key = std::make_tuple(request.local, request.header, includer);
  auto found = m_found.find(key);
  if (found == m_found.end()) {
    std::optional<IncludedFile> file;
    // Without a handler every lookup is missing, and that miss is stored too.
    if (m_handler) file = m_handler(request.header, includer, request.local);
    found = m_found.emplace(key, std::move(file)).first;
  }
  m_requests.emplace_back(request, found->second);
  return m_requests.back().second;
}

}  // namespace d3dx9
