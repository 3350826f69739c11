/*
 * Builds the forms of a body in the constructor and afterwards only reads them, so answering a
 * request involves no compression. formFor maps an encoding to a kept form. respond takes the tag,
 * the bytes and Content-Encoding from that one form, which keeps them consistent.
 */
#include "http/resource.hpp"

#include "http/codec.hpp"

namespace orlune::http {

Resource::Resource(std::string body, std::string contentType, std::string cacheControl,
                   bool compress)
    : contentType_(std::move(contentType)), cacheControl_(std::move(cacheControl)) {
  std::string hash = contentHash(body);
  if (compress && !body.empty()) {
    std::string br = brotliCompress(body);
    if (br.size() < body.size())
      brotli_ = {std::make_shared<const std::string>(std::move(br)), '"' + hash + "-br\""};
    std::string gz = gzipCompress(body);
    if (gz.size() < body.size())
      gzip_ = {std::make_shared<const std::string>(std::move(gz)), '"' + hash + "-gz\""};
  }
  // Moves the body away, so it comes after the hash and both compressions, which still read it.
  identity_ = {std::make_shared<const std::string>(std::move(body)), '"' + hash + '"'};
}

const Resource::Form& Resource::formFor(Encoding e) const {
  if (e == Encoding::Brotli && brotli_.bytes) return brotli_;
  if (e == Encoding::Gzip && gzip_.bytes) return gzip_;
  return identity_;
}

const std::string& Resource::etag(Encoding e) const {
  return formFor(e).etag;
}
const std::string& Resource::bytes(Encoding e) const {
  return *formFor(e).bytes;
}

Response Resource::respond(const Request& request) const {
  Encoding wanted = chooseEncoding(request.header("accept-encoding"));
  const Form& form = formFor(wanted);
  Response r;
  r.set("ETag", form.etag);
  r.set("Cache-Control", cacheControl_);
  // Set before the 304 return and for identity answers too, since another client may get a coded
  // form of the same resource.
  if (brotli_.bytes || gzip_.bytes) r.set("Vary", "Accept-Encoding");
  std::string_view inm = request.header("if-none-match");
  if (!inm.empty() && etagMatches(inm, form.etag)) {
    r.status = 304;
    return r;
  }
  r.set("Content-Type", contentType_);
  // The form is recognised by its address, so it has to stay a reference; a copy would match
  // neither member.
  if (&form == &brotli_)
    r.set("Content-Encoding", "br");
  else if (&form == &gzip_)
    r.set("Content-Encoding", "gzip");
  r.body = form.bytes;
  r.omitBody = request.method == Method::Head;
  return r;
}

}  // namespace orlune::http
