/**
 * The account forms of the mine tab: register, sign in, rename, change and reset the
 * password (with the captcha), sign out, and unbinding WeChat and Douyin. Each action reads
 * what was typed, checks it by the account rules, calls the service and tells the outcome in
 * a passing message. A refused call leaves the mine record and the typed fields as they were.
 */
import { PRODUCT } from '../bridge/service';
import { showToast } from '../core/toast';
import {
  type AccountFailure,
  accountCall,
  accountErrorText,
  passwordProblem,
  refreshAccount,
  registerAccount,
  signIn,
  signOut,
  usernameProblem,
} from './client';
import { mineRecord, saveMine, userName } from './mineRecord';

/** What the actions need from the tab: its open boxes and captcha, and a redraw. */
export interface AccountTabView {
  renameOpen: boolean;
  passwordOpen: boolean;
  resetOpen: boolean;
  captchaSrc: string;
  captchaFailed: boolean;
  /** The token of the captcha shown, sent with the reset. */
  captchaToken: string;
}

export interface AccountContext {
  view: AccountTabView;
  redraw: () => void;
  /** The text of a field of the tab ("" when absent). */
  field: (id: string) => string;
  /** Empties fields of the tab (after a success, so no password stays typed in a hidden box). */
  clear: (...ids: string[]) => void;
}

/** "注册": creates an account for this device's id; then the account is read anew. */
export async function registerOnTab(ctx: AccountContext): Promise<void> {
  const r = await registerAccount(ctx.field('mineUser'), ctx.field('minePwd'));
  if (!r.ok) {
    showToast(accountErrorText(r));
    return;
  }
  const name = userName(mineRecord());
  showToast('账号已设置：' + name);
  ctx.redraw();
  await refreshAccount();
  ctx.redraw();
}

/** "登录": the device takes the account's id; the account is read anew whatever that gives. */
export async function signInOnTab(ctx: AccountContext): Promise<void> {
  const r = await signIn(ctx.field('mineUser'), ctx.field('minePwd'));
  if (!r.ok) {
    showToast(accountErrorText(r));
    return;
  }
  showToast('登录成功');
  ctx.redraw();
}

export function toggleRename(ctx: AccountContext): void {
  ctx.view.renameOpen = !ctx.view.renameOpen;
  ctx.view.passwordOpen = false;
  ctx.redraw();
}

export function togglePassword(ctx: AccountContext): void {
  ctx.view.passwordOpen = !ctx.view.passwordOpen;
  ctx.view.renameOpen = false;
  ctx.redraw();
}

/** "确认改名". */
export async function renameOnTab(ctx: AccountContext): Promise<void> {
  const name = ctx.field('mineNewName').trim();
  if (!name) {
    showToast('请输入新用户名');
    return;
  }
  const problem = usernameProblem(name);
  if (problem) {
    showToast(problem);
    return;
  }
  const m = mineRecord();
  const r = await accountCall('rename', { anonId: m.anonId, username: name });
  if (!r.ok) {
    showToast(accountErrorText(r));
    return;
  }
  const given = typeof r.answer.username === 'string' && r.answer.username ? r.answer.username : name;
  m.username = given;
  saveMine();
  ctx.view.renameOpen = false;
  ctx.clear('mineNewName');
  ctx.redraw();
  showToast('已改名为 ' + given);
}

/** "确认改密": the service ends every other sign-in of the account and gives this device a new token. */
export async function changePasswordOnTab(ctx: AccountContext): Promise<void> {
  const current = ctx.field('mineCurPwd').trim();
  const next = ctx.field('mineNewPwd').trim();
  if (!current || !next) {
    showToast('请填当前密码和新密码');
    return;
  }
  const problem = passwordProblem(next);
  if (problem) {
    showToast(problem);
    return;
  }
  const r = await accountCall('change-password', { anonId: mineRecord().anonId, currentPwd: current, newPwd: next });
  if (!r.ok) {
    showToast(accountErrorText(r));
    return;
  }
  ctx.view.passwordOpen = false;
  ctx.clear('mineCurPwd', 'mineNewPwd');
  ctx.redraw();
  showToast('密码已修改');
}

/** The captcha as a picture address. The SVG is shown only as an image, so nothing in it can run. */
export const captchaPictureUrl = (svg: string): string => 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);

let captchaRequest = 0;

/** Loads a new captcha into the reset box: the old picture and the typed answer go first. */
export async function loadCaptcha(ctx: AccountContext): Promise<void> {
  const ticket = ++captchaRequest;
  ctx.view.captchaSrc = '';
  ctx.view.captchaFailed = false;
  ctx.view.captchaToken = '';
  ctx.clear('mineCaptchaAnswer');
  ctx.redraw();
  const r = await accountCall('captcha');
  // A newer request (another click on the picture) wins.
  if (ticket !== captchaRequest) return;
  if (!r.ok || typeof r.answer.svg !== 'string' || typeof r.answer.token !== 'string') {
    ctx.view.captchaFailed = true;
    ctx.redraw();
    return;
  }
  ctx.view.captchaSrc = captchaPictureUrl(r.answer.svg);
  ctx.view.captchaToken = r.answer.token;
  ctx.redraw();
}

/** "找回": shows or hides the reset box; showing it loads a captcha. */
export function toggleReset(ctx: AccountContext): void {
  ctx.view.resetOpen = !ctx.view.resetOpen;
  ctx.redraw();
  if (ctx.view.resetOpen) void loadCaptcha(ctx);
}

/** The reset's own texts for the service's codes, when the answer brings no message. */
export function resetErrorText(f: Pick<AccountFailure, 'error' | 'message'>): string {
  if (f.message) return f.message;
  switch (f.error) {
    case 'invalid credential':
      return '用户名或会员号后4位不正确';
    case 'captcha invalid':
      return '图形码错误或已失效，请刷新重试';
    case 'password too short':
      return '新密码至少 6 位';
    default:
      return '重置失败，请重试';
  }
}

/** "重置密码": user name, the last four digits of the member number, a new password and the captcha. */
export async function resetPasswordOnTab(ctx: AccountContext): Promise<void> {
  const answer = ctx.field('mineCaptchaAnswer').trim();
  const username = ctx.field('mineResetUser').trim();
  const digits = ctx.field('mineResetNum').trim();
  const newPwd = ctx.field('mineResetPwd').trim();
  if (!answer || !username || !digits || !newPwd) {
    showToast('请填写用户名、会员号后4位、新密码和图形码');
    return;
  }
  if (!/^\d{4}$/.test(digits)) {
    showToast('会员号后4位应为 4 位数字');
    return;
  }
  const problem = passwordProblem(newPwd);
  if (problem) {
    showToast(problem);
    return;
  }
  const r = await accountCall('reset-password', {
    username,
    numLast4: digits,
    newPwd,
    captchaToken: ctx.view.captchaToken,
    captchaAnswer: answer,
  });
  if (r.ok) {
    ctx.view.resetOpen = false;
    ctx.clear('mineCaptchaAnswer', 'mineResetNum', 'mineResetPwd');
    ctx.redraw();
    showToast('密码已重置，请用新密码登录');
    return;
  }
  showToast(resetErrorText(r));
  // The service used the captcha up with this attempt.
  await loadCaptcha(ctx);
}

/** "退出": a new guest id, the account's fields and token forgotten; the family's records stay. */
export async function signOutOnTab(ctx: AccountContext): Promise<void> {
  ctx.view.renameOpen = false;
  ctx.view.passwordOpen = false;
  await signOut();
  ctx.redraw();
  showToast('已退出登录');
}

/** "解绑" of WeChat or Douyin, after asking. */
export async function unbindOnTab(ctx: AccountContext, service: 'wx' | 'dy'): Promise<void> {
  const m = mineRecord();
  if (service === 'wx' && !userName(m)) {
    showToast('请先注册账号，否则无法解绑微信');
    return;
  }
  const question =
    service === 'wx'
      ? '解绑后将无法再用微信一键登录此账号（可用账号密码登录）。确定解绑？'
      : '解绑后将无法再用抖音登录此账号（可用账号密码或微信登录）。确定解绑？';
  if (!confirm(question)) return;
  const r = await accountCall(service === 'wx' ? 'wx-unbind' : 'douyin-unbind', {
    anonId: m.anonId,
    product: PRODUCT,
  });
  if (!r.ok) {
    showToast(r.message ?? '解绑失败，请重试');
    return;
  }
  if (service === 'wx') {
    m.wxBound = false;
    m.wxOptOut = true;
  } else {
    m.dyBound = false;
  }
  saveMine();
  ctx.redraw();
  showToast(service === 'wx' ? '微信已解绑' : '抖音已解绑');
}
