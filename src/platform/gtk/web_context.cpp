/*
 * Creates the WebKit web context for one window, following its settings, and registers the
 * embedded-asset scheme on it. Website data goes to an ephemeral manager when incognito, or to one
 * rooted in the data directory when a directory is given; otherwise WebKit's default manager is
 * used. Cookies are stored in SQLite only when there is a data directory. A proxy URL forces
 * custom proxy mode. Requests on the scheme go to serve_asset with an AssetSource copied from the
 * configuration, which WebKit frees through delete_asset_source when the registration goes away.
 */
#include "platform/gtk/web_context.hpp"

#include <memory>
#include <string>

#include "platform/assets/asset_response.hpp"
#include "platform/assets/scheme.hpp"
#include "url/url.hpp"

namespace vq::platform::gtk {
namespace {

// What the scheme handler needs; owned by the context's registration.
struct AssetSource {
  // A copy of the configured assets, kept alive for as long as the registration lasts.
  EmbeddedAssets assets;
  // The built-in page policy handed to serve_embedded_asset for every request.
  std::string policy;
};

// Every failure is reported as G_IO_ERROR_NOT_FOUND with the given message. The error is freed
// here after finishing the request with it.
void refuse_request(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// noexcept, because WebKit calls this from C frames.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) noexcept {
  const auto& source = *static_cast<const AssetSource*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto address = url::parse(uri ? uri : "");
  // An address that does not parse, has no host, or names a host other than embedded_asset_host is
  // refused as "no such document".
  if (!address || !address->host() || address->host()->serialize() != embedded_asset_host) {
    refuse_request(request, "no such document");
    return;
  }
  // An empty result from serve_embedded_asset is refused as "the document cannot be decoded".
  auto asset = serve_embedded_asset(source.assets, address->path(), source.policy);
  if (!asset) {
    refuse_request(request, "the document cannot be decoded");
    return;
  }

  // g_bytes_new copies the body, so the stream does not depend on `asset`, which is destroyed when
  // this function returns.
  auto body = Ref<GBytes>::adopt(g_bytes_new(asset->body.data(), asset->body.size()));
  auto stream = Ref<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  auto response = Ref<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset->body.size())));
  // A null reason phrase leaves the default text for status 200.
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), asset->content_type.c_str());
  // The headers carry the content type and, when the asset has one, its Content-Security-Policy.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  if (asset->content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", asset->content_security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The destroy notify that WebKit calls when the scheme's registration is released.
void delete_asset_source(gpointer data) noexcept { delete static_cast<AssetSource*>(data); }

}  // namespace

Ref<WebKitWebContext> create_web_context(const WindowSettings& settings, const AppConfiguration& config) {
  // Stays empty when the window is neither incognito nor given a data directory.
  Ref<WebKitWebsiteDataManager> data;
  if (settings.incognito) {
    data = Ref<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  } else if (settings.data_directory) {
    const std::string base = settings.data_directory->string();
    // For a data directory /data, the base is /data and the cache is /data/cache.
    const std::string cache = (*settings.data_directory / "cache").string();
    data = Ref<WebKitWebsiteDataManager>::adopt(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", base.c_str(),
                     "base-cache-directory", cache.c_str(), nullptr)));
  }
  // With no data manager, WebKit's default manager is used.
  auto context = data ? Ref<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data.get()))
                      : Ref<WebKitWebContext>::adopt(webkit_web_context_new());
  // Given that `data` is set, not being incognito means a data directory was set. For /data,
  // cookies go to /data/cookies.sqlite.
  if (data && !settings.incognito) {
    // Cookies persist only where they are told to.
    const std::string cookies = (*settings.data_directory / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }

  if (settings.proxy_url) {
    // Every connection of this web view's session, whatever the system's
    // proxy settings say.
    std::unique_ptr<WebKitNetworkProxySettings, decltype(&webkit_network_proxy_settings_free)> proxy(
        webkit_network_proxy_settings_new(settings.proxy_url->c_str(), nullptr), &webkit_network_proxy_settings_free);
    // The manager is fetched from the context, so the proxy also applies to the default manager.
    // The null ignore list leaves no host exempt. The settings are freed when `proxy` goes out of
    // scope.
    webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context.get()),
                                                           WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy.get());
  }

  const std::string scheme(embedded_asset_scheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  // The scheme is marked secure and CORS-enabled before its handler is registered.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // Ownership of the new AssetSource passes to the registration.
  webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), &serve_asset,
                                         new AssetSource{config.assets, config.security.built_in_page_policy},
                                         &delete_asset_source);
  return context;
}

}  // namespace vq::platform::gtk
