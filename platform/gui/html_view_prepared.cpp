// Play pages made ready ahead (CHtmlView::PreparePlayPage), over prepared_play_page.h.
#include "platform/gui/html_view_impl.h"
#include "platform/gui/prepared_play_page.h"
#include "platform/html_view.h"

void CHtmlView::PreparePlayPage(const std::string& pagePath) {
  CHtmlViewImpl* impl = m_pView.get();
  if (!impl->view || pagePath.empty() || pagePath[0] != '/') return;
  EnableGamePlayer();
  impl->loadGiven = true;
  impl->lastRequested = pagePath;
  // A refresh reads the page file, as for any local page: before the page is shown it holds an
  // earlier game (or nothing), and the view is only ever shown with the page put in.
  impl->localHtmlPath = pagePath;
  gchar* uri = g_filename_to_uri(pagePath.c_str(), nullptr, nullptr);
  impl->localHtmlUri = uri ? uri : "";
  g_free(uri);
  impl->preparedPage = pagePath;
  PreparedPlayPageLoad(impl->view, pagePath);
}

const std::string& CHtmlView::PreparedPlayPage() const { return m_pView->preparedPage; }

bool CHtmlView::ShowPreparedPlayPage() {
  CHtmlViewImpl* impl = m_pView.get();
  std::string path = std::move(impl->preparedPage);
  impl->preparedPage.clear();
  if (!impl->view || path.empty()) return false;
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return false;
  bool shown = PreparedPlayPageShow(impl->view, std::string(text, length), path);
  g_free(text);
  return shown;
}
