import { createServer as createHttpServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import { startService } from './service';

// The real service on 127.0.0.1 serving the built app, with a fake WeChat and Douyin in front
// of it: a small HTTP server that answers the providers' token and user endpoints as they do
// (failures inside a 200 answer, each code good once).
export { serviceBinary } from './service';

/** The application ids the app is built with by default; the fake takes "secret-of-" + id. */
export const WX_WEB_APPID = 'wx0rlune0000000001';
export const WX_MINI_APPID = 'wx0rlune0000000002';
export const DOUYIN_CLIENT_KEY = 'aw0rlune00000001';

function bodyOf(req: IncomingMessage): Promise<string> {
  return new Promise((resolve) => {
    let text = '';
    req.on('data', (c: Buffer) => (text += c.toString()));
    req.on('end', () => resolve(text));
  });
}

/** Codes "ok-<who>" (or "ok-<who>~<n>" for another code of the same user) sign in <who>, once;
 * anything else is refused. */
export function startFakeProvider(): Promise<{ server: Server; url: string; codes: string[] }> {
  const used = new Set<string>();
  const codes: string[] = [];
  const answer = async (req: IncomingMessage, res: ServerResponse): Promise<void> => {
    const url = new URL(req.url ?? '/', 'http://fake');
    const body = await bodyOf(req);
    const q = (n: string) => url.searchParams.get(n) ?? '';
    const send = (v: unknown) => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(v));
    };
    const take = (code: string): string | null => {
      codes.push(code);
      if (!code.startsWith('ok-') || used.has(code)) return null;
      used.add(code);
      return code.slice(3).split('~')[0]!;
    };
    if (url.pathname === '/sns/oauth2/access_token' || url.pathname === '/sns/jscode2session') {
      if (q('secret') !== 'secret-of-' + q('appid')) return send({ errcode: 40125, errmsg: 'invalid appsecret' });
      const who = take(url.pathname === '/sns/jscode2session' ? q('js_code') : q('code'));
      if (!who) return send({ errcode: 40029, errmsg: 'invalid code' });
      return send({
        access_token: 'at-' + who,
        openid: 'open-' + who,
        unionid: 'union-' + who,
        session_key: 'sk',
        expires_in: 7200,
      });
    }
    if (url.pathname === '/sns/userinfo')
      return send({ openid: q('openid'), nickname: '微信' + q('access_token').slice(3) });
    if (url.pathname === '/oauth/access_token/') {
      const j = JSON.parse(body || '{}') as Record<string, string>;
      if (j.client_secret !== 'secret-of-' + j.client_key)
        return send({ data: { error_code: 10013, description: 'invalid client' }, message: 'error' });
      const who = take(j.code ?? '');
      if (!who) return send({ data: { error_code: 10007, description: 'code expired' }, message: 'error' });
      return send({
        data: { access_token: 'at-' + who, open_id: 'dy-' + who, error_code: 0, description: '' },
        message: 'success',
      });
    }
    if (url.pathname === '/oauth/userinfo/') {
      const token = new URLSearchParams(body).get('access_token') ?? 'at-';
      return send({ data: { nickname: '抖音' + token.slice(3), error_code: 0 } });
    }
    send({});
  };
  const server = createHttpServer((req, res) => void answer(req, res));
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      resolve({ server, url: `http://127.0.0.1:${port}`, codes });
    });
  });
}

export interface RunningService {
  base: string;
  stop: () => Promise<void>;
  providerCodes: string[];
}

/** Starts the service (own database) and the fake providers; `stop` ends both. */
export async function startAccountService(extraArgs: string[] = []): Promise<RunningService> {
  const provider = await startFakeProvider();
  const secret = (id: string) => 'secret-of-' + id;
  const service = await startService({
    args: () => ['--wechat-api', provider.url, '--douyin-api', provider.url, '--password-hashes', '1', ...extraArgs],
    env: {
      ORLUNE_WX_WEB_APPID: WX_WEB_APPID,
      ORLUNE_WX_WEB_SECRET: secret(WX_WEB_APPID),
      ORLUNE_WX_MINI_APPID: WX_MINI_APPID,
      ORLUNE_WX_MINI_SECRET: secret(WX_MINI_APPID),
      ORLUNE_DOUYIN_CLIENT_KEY: DOUYIN_CLIENT_KEY,
      ORLUNE_DOUYIN_CLIENT_SECRET: secret(DOUYIN_CLIENT_KEY),
    },
  }).catch(async (err: unknown) => {
    await new Promise((r) => provider.server.close(r));
    throw err;
  });
  return {
    base: service.base.replace(/\/$/, ''),
    providerCodes: provider.codes,
    stop: async () => {
      await service.stop();
      await new Promise((r) => provider.server.close(r));
    },
  };
}
