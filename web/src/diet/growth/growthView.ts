/**
 * The growth card (height and weight records with BMI, curve and history) and the stage card
 * (stage bar and guide).
 */
import { html, nothing, render, svg } from 'lit-html';
import { todayKey } from '../../core/dates';
import { BMI_ADVICE, bmiOf, CURVE, curvePoints, growthSeries, latestRecord, newestFirst, STAGES } from './growth';
import { diet, saveDiet, STAGE_KEYS, type HealthEntry, type StageKey } from '../record';

const el = (id: string): HTMLElement | null => document.getElementById(id);

const GRADE_CLASS = { 偏瘦: 'bmi-thin', 超重: 'bmi-over', 正常: 'bmi-normal' } as const;

export function renderBmiLine(): void {
  const box = el('bmiInfo');
  if (!box) return;
  const latest = latestRecord(diet().health);
  const bmi = latest ? bmiOf(latest.height, latest.weight) : null;
  box.className = 'bmi-info ' + (bmi ? GRADE_CLASS[bmi.grade] : 'bmi-none');
  box.textContent = bmi
    ? `最新 ${latest!.date} · BMI ${bmi.text} · ${bmi.grade} ${BMI_ADVICE[bmi.grade]}`
    : '记录后计算 BMI 档';
}

const WEIGHT_COLOUR = '#f97316';
const HEIGHT_COLOUR = '#2563eb';

export function renderCurve(): void {
  const box = el('curveBox');
  if (!box) return;
  const records = diet().health;
  if (records.length < 2) {
    render(html`<p class="empty-text">至少 2 条记录才能画曲线</p>`, box);
    return;
  }
  const series = growthSeries(records);
  const line = (values: number[], colour: string) => {
    const points = curvePoints(values);
    return points ? svg`<polyline points=${points} fill="none" stroke=${colour} stroke-width="2" />` : nothing;
  };
  render(
    html`<svg
        class="growth-curve"
        viewBox="0 0 ${CURVE.width} ${CURVE.height}"
        width=${CURVE.width}
        height=${CURVE.height}
        role="img"
        aria-label="身高体重曲线"
      >
        ${line(series.weight, WEIGHT_COLOUR)}${line(series.height, HEIGHT_COLOUR)}
      </svg>
      <div class="curve-legend">
        <span style="color:${WEIGHT_COLOUR}">● 体重</span>
        <span style="color:${HEIGHT_COLOUR}">● 身高</span>
      </div>`,
    box,
  );
}

const shown = (v: unknown): string => (v === undefined || v === null || v === '' ? '-' : String(v));

export function renderHistory(): void {
  const box = el('histBox');
  if (!box) return;
  const records = diet().health;
  if (records.length === 0) {
    render(html`<p class="empty-text">暂无记录</p>`, box);
    return;
  }
  render(
    html`<ul class="hist-list">
      ${newestFirst(records).map((r) => {
        const bmi = bmiOf(r.height, r.weight);
        return html`<li class="hist-row">
          <span class="hist-date">${r.date}</span>
          <span>身高 ${shown(r.height)}</span>
          <span>体重 ${shown(r.weight)}</span>
          ${bmi ? html`<span class="hist-bmi">BMI ${bmi.text} ${bmi.grade}</span>` : nothing}
          <button type="button" class="hist-del" data-hdel=${r.date} aria-label="删除">✕</button>
        </li>`;
      })}
    </ul>`,
    box,
  );
}

export function renderHealth(): void {
  renderBmiLine();
  renderCurve();
  renderHistory();
}

/** The date input shows today each time the tab opens. */
export function resetHealthDate(now: number = Date.now()): void {
  const input = el('hDate') as HTMLInputElement | null;
  if (input) input.value = todayKey(now);
}

/**
 * Saves the form as one record: the date field (today when empty), height and weight as
 * typed. Any record of that date is replaced. With both values empty it tells the user and
 * saves nothing. Returns whether a record was saved.
 */
export function saveHealthFromForm(now: number = Date.now()): boolean {
  const value = (id: string) => ((el(id) as HTMLInputElement | null)?.value ?? '').trim();
  const date = value('hDate') || todayKey(now);
  const height = value('hInput');
  const weight = value('wInput');
  if (height === '' && weight === '') {
    window.alert('至少填身高或体重');
    return false;
  }
  const d = diet();
  d.health = d.health.filter((r) => r.date !== date);
  d.health.push({ date, height, weight } satisfies HealthEntry);
  saveDiet();
  return true;
}

/** Deletes every record of a date after the user confirms. Returns whether anything changed. */
export function deleteHealthRecord(date: string): boolean {
  if (!window.confirm('确定删除 ' + date + ' 的身高体重记录吗？删除后不可恢复。')) return false;
  const d = diet();
  d.health = d.health.filter((r) => r.date !== date);
  saveDiet();
  return true;
}

export function renderStageBar(): void {
  const box = el('stageBar');
  if (!box) return;
  const chosen = diet().stage;
  render(
    html`${STAGE_KEYS.map(
      (key) =>
        html`<button
          type="button"
          class="stage-btn ${key === chosen ? 'active' : ''}"
          data-stage=${key}
          aria-pressed=${key === chosen ? 'true' : 'false'}
        >
          ${key} 岁
        </button>`,
    )}`,
    box,
  );
}

export function renderStageGuide(): void {
  const box = el('stageGuide');
  if (!box) return;
  const info = STAGES[diet().stage];
  render(
    html`<div class="stage-label"><b>${info.label}</b></div>
      <div class="stage-needs"><span>🔥 ${info.energy}</span><span>🥩 ${info.protein}</span></div>
      <ul class="stage-notes">
        ${info.notes.map((n) => html`<li>${n}</li>`)}
      </ul>`,
    box,
  );
}

/** Stores the chosen stage. Returns false for a key that is not a stage. */
export function setStage(key: string): key is StageKey {
  if (!(STAGE_KEYS as readonly string[]).includes(key)) return false;
  diet().stage = key as StageKey;
  saveDiet();
  return true;
}
