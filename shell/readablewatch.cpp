#include "shell/readablewatch.h"

#include <wx/evtloop.h>

CReadableWatch::CReadableWatch(std::function<void()> readable) : m_readable(std::move(readable)) {}

CReadableWatch::~CReadableWatch() { Stop(); }

void CReadableWatch::Watch(const std::vector<int>& fds) {
  Stop();
  for (const int fd : fds) {
    wxEventLoopSource* source = wxEventLoopBase::AddSourceForFD(fd, this, wxEVENT_SOURCE_INPUT);
    if (source == nullptr) continue;
    try {
      m_sources.emplace_back(source);
    } catch (...) {
      delete source;
    }
  }
}

void CReadableWatch::Stop() { m_sources.clear(); }

void CReadableWatch::Fire() {
  // One call per watch: a descriptor stays readable until it is read, and
  // a condition may report both input and an error.
  if (m_sources.empty()) return;
  Stop();
  if (m_readable) m_readable();
}
