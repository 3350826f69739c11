/**
 * The growth card (height and weight records with BMI, curve and history) and the stage card
 * (stage bar and guide).
 */
import { html, nothing, render, svg } from 'lit-html';
import { todayKey } from '../../core/dates';
import { AppState } from '../../core/state';
import { BMI_ADVICE, CURVE, curvePoints, growthSeries, latestRecord, newestFirst, STAGES } from './growth';
import { screenRecord } from './screening';
import { bmiChart, CHART } from './bmiChart';
import { diet, isStageKey, saveDiet, STAGE_KEYS, type HealthEntry, type StageKey } from '../record';

const el = (id: string): HTMLElement | null => document.getElementById(id);

const GRADE_CLASS = { 偏瘦: 'bmi-thin', 超重: 'bmi-over', 正常: 'bmi-normal' } as const;

/**
 * The BMI line of the latest record: its BMI, the word of the reference that judged it with
 * the advice of its grade, and either the reference named or a hint at what the profile lacks.
 */
/** Boxes lit-html has drawn into; their text from the page markup is cleared once before. */
const drawn = new WeakSet<HTMLElement>();

export function renderBmiLine(): void {
  const box = el('bmiInfo');
  if (!box) return;
  if (!drawn.has(box)) {
    box.textContent = '';
    drawn.add(box);
  }
  const latest = latestRecord(diet().health);
  const s = latest ? screenRecord(latest, AppState.profile) : null;
  box.className = 'bmi-info ' + (s ? GRADE_CLASS[s.grade] : 'bmi-none');
  if (!s) {
    render(html`记录后计算 BMI 档`, box);
    return;
  }
  render(
    html`最新 ${latest!.date} · BMI ${s.bmi.text} · ${s.word}
    ${BMI_ADVICE[s.grade]}${
      s.reference ? html`<span class="bmi-ref"> · ${s.reference}</span>` : nothing
    }${s.hint ? html`<span class="bmi-hint">${s.hint}</span>` : nothing}`,
    box,
  );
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
  const child = AppState.profile;
  if (records.length === 0) {
    render(html`<p class="empty-text">暂无记录</p>`, box);
    return;
  }
  render(
    html`<ul class="hist-list">
      ${newestFirst(records).map((r) => {
        const s = screenRecord(r, child);
        return html`<li class="hist-row">
          <span class="hist-date">${r.date}</span>
          <span>身高 ${shown(r.height)}</span>
          <span>体重 ${shown(r.weight)}</span>
          ${
            s
              ? html`<span class="hist-bmi ${GRADE_CLASS[s.grade]}" title=${s.reference ?? '成人标准'}
                  >BMI ${s.bmi.text} ${s.word}</span
                >`
              : nothing
          }
          <button type="button" class="hist-del" data-hdel=${r.date} aria-label="删除">✕</button>
        </li>`;
      })}
    </ul>`,
    box,
  );
}

/** The earlier points as one path of small dots: one element however many records there are. */
const dotsPath = (points: readonly { x: number; y: number }[]): string =>
  points.map((p) => `M${(p.x - 3).toFixed(1)} ${p.y.toFixed(1)}a3 3 0 1 0 6 0a3 3 0 1 0 -6 0`).join('');

const sexWord = (sex: string | null): string => (sex === '女' ? '女孩' : '男孩');

const BAND_FILL = { low: '#fde68a', mid: '#bbf7d0', high: '#fecaca' } as const;

/**
 * The BMI-for-age chart under the growth curve: the child's points over the WHO percentile
 * curves of the child's sex, or a line saying what is missing.
 */
export function renderBmiChart(): void {
  const box = el('bmiAgeBox');
  if (!box) return;
  const result = bmiChart(diet().health, AppState.profile);
  if (result.kind === 'noChild') {
    render(html`<p class="empty-text">在个人资料中填写孩子的生日和性别后，这里会按年龄画出 BMI 百分位曲线</p>`, box);
    return;
  }
  if (result.kind === 'noPoints') {
    render(html`<p class="empty-text">记录孩子 2 至 18 岁时的身高和体重后，这里会画出 BMI 百分位曲线</p>`, box);
    return;
  }
  const c = result.chart;
  const latest = c.points.find((p) => p.latest)!;
  const earlier = c.points.filter((p) => !p.latest);
  const bottom = CHART.height - CHART.bottom;
  const right = CHART.width - CHART.right;
  render(
    html`<h4 class="bmi-age-title">BMI 年龄百分位</h4>
      <svg
        class="bmi-age-chart"
        viewBox="0 0 ${CHART.width} ${CHART.height}"
        role="img"
        aria-label="BMI 年龄百分位图：${c.summary}"
      >
        ${c.bands.map((b) => svg`<polygon class="band band-${b.kind}" points=${b.points} fill=${BAND_FILL[b.kind]} />`)}
        ${c.curves.map(
          (k) => svg`<polyline class="pcurve ${k.p === 50 ? 'p50' : ''}" points=${k.points} fill="none" />
            <text class="plabel" x=${right + 2} y=${(k.labelY + 3).toFixed(1)}>P${k.p}</text>`,
        )}
        <line class="axis" x1=${CHART.left} y1=${bottom} x2=${right} y2=${bottom} />
        <line class="axis" x1=${CHART.left} y1=${CHART.top} x2=${CHART.left} y2=${bottom} />
        ${c.xTicks.map(
          (t) => svg`<text class="tick" x=${t.x.toFixed(1)} y=${bottom + 12} text-anchor="middle">${t.label}</text>`,
        )}
        ${c.yTicks.map(
          (t) =>
            svg`<text class="tick" x=${CHART.left - 4} y=${(t.y + 3).toFixed(1)} text-anchor="end">${t.label}</text>`,
        )}
        <text class="axis-title" x=${(CHART.left + right) / 2} y=${CHART.height - 4} text-anchor="middle">
          年龄（岁）
        </text>
        <text class="axis-title" x="4" y="10">BMI</text>
        ${
          earlier.length > 0
            ? svg`<path class="bmi-points" data-count=${earlier.length} d=${dotsPath(earlier)}></path>`
            : nothing
        }
        <circle class="bmi-point latest" cx=${latest.x.toFixed(1)} cy=${latest.y.toFixed(1)} r="5">
          <title>${latest.date} BMI ${latest.bmiText}</title>
        </circle>
      </svg>
      <p class="bmi-age-summary">最新 ${latest.date} · BMI ${c.latest.bmi.text} · ${c.summary}</p>
      <p class="bmi-age-legend">
        绿色带 P15–P85，红色带 P85–P97，黄色带 P3–P15（WHO 参考，${sexWord(c.latest.sex)}）
      </p>`,
    box,
  );
}

export function renderHealth(): void {
  renderBmiLine();
  renderCurve();
  renderBmiChart();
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
  if (!isStageKey(key)) return false;
  diet().stage = key;
  saveDiet();
  return true;
}
