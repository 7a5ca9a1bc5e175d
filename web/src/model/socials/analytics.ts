// Zernio's analytics as the workspace reads them: the state of the load, the
// overview and one row per post, and the figures the inspector shows.

export interface ZernioAnalytics {
  state: "pending" | "unavailable" | "ready";
  overview: Record<string, unknown> | null;
  /** One row per post, known by its `postId` or `latePostId`. */
  posts: Record<string, unknown>[];
  hasAnalyticsAccess: boolean | null;
  message: string | null;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const idText = (value: unknown) => (typeof value === "string" && value !== "" ? value : undefined);

export const analyticsRowId = (row: unknown): string | undefined => (isRecord(row) ? (idText(row.postId) ?? idText(row.latePostId)) : undefined);

/** The analytics row of one post. */
export function postAnalytics(analytics: ZernioAnalytics, postId: string): Record<string, unknown> | undefined {
  return analytics.posts.find((row) => row.postId === postId || row.latePostId === postId);
}

export const METRICS = [
  ["impressions", "Impressions"], ["reach", "Reach"], ["views", "Views"], ["likes", "Likes"], ["comments", "Comments"],
  ["shares", "Shares"], ["saves", "Saves"], ["clicks", "Clicks"], ["follows", "Follows"],
] as const;

const figures = (row: Record<string, unknown>): Record<string, unknown> => (isRecord(row.analytics) ? row.analytics : row);
const number = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : undefined);
const compact = (value: number | undefined) => (value === undefined ? "—" : new Intl.NumberFormat("en", { notation: "compact", maximumFractionDigits: 1 }).format(value));

/** Each metric's label and compact figure ("—" when Zernio has none), then the engagement rate. */
export function metricTexts(row: Record<string, unknown>): { label: string; text: string }[] {
  const values = figures(row);
  const rate = number(values.engagementRate);
  return [
    ...METRICS.map(([key, label]) => ({ label, text: compact(number(values[key])) })),
    { label: "Engagement", text: rate === undefined ? "—" : `${rate.toFixed(1)}%` },
  ];
}

/** One line per network: its name, its state, and its views and impressions. */
export function networkLines(row: Record<string, unknown>): { platform: string; state: string; figures: string }[] {
  const list = Array.isArray(row.platforms) ? row.platforms.filter(isRecord) : [];
  return list.map((entry) => {
    const values = figures(entry);
    const state = [entry.syncStatus, entry.status].find((s): s is string => typeof s === "string" && s.trim() !== "") ?? "Unavailable";
    return { platform: typeof entry.platform === "string" ? entry.platform : "", state, figures: `${compact(number(values.views))} views · ${compact(number(values.impressions))} impressions` };
  });
}
