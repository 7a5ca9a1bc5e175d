// The requests a Skool post needs beyond the connection: a community's
// categories and the post itself.
import type { SkoolTransport } from "../../platform/native/skoolClient";

export interface SkoolCategory {
  id: string;
  name: string;
}

export interface CreatedSkoolPost {
  id: string;
  name: string;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const nonEmptyText = (value: unknown): string | undefined => (typeof value === "string" && value !== "" ? value : undefined);

/** The categories of a community, in its order; a label Skool will not describe is left out. A failing community request fails. */
export async function communityCategories(transport: Pick<SkoolTransport, "request">, communityId: string): Promise<SkoolCategory[]> {
  const group = await transport.request("GET", `/groups/${communityId}`);
  const metadata = isRecord(group.body) && isRecord(group.body.metadata) ? group.body.metadata : {};
  const listed = typeof metadata.labels === "string" ? metadata.labels : "";
  const ids = listed
    .split(",")
    .map((id) => id.trim())
    .filter((id) => id !== "");
  const labels = await Promise.allSettled(ids.map((id) => transport.request("GET", `/labels/${id}`)));
  return labels.flatMap((settled, at): SkoolCategory[] => {
    if (settled.status === "rejected") return [];
    const body = settled.value.body;
    const name = isRecord(body) && isRecord(body.metadata) ? nonEmptyText(body.metadata.display_name) : undefined;
    return [{ id: ids[at]!, name: name ?? ids[at]! }];
  });
}

export async function createSkoolPost(transport: Pick<SkoolTransport, "request">, body: Record<string, unknown>): Promise<CreatedSkoolPost> {
  const reply = await transport.request("POST", "/posts?follow=true", body);
  const record = isRecord(reply.body) ? reply.body : {};
  const id = typeof record.id === "string" || typeof record.id === "number" ? String(record.id) : "";
  return { id, name: typeof record.name === "string" ? record.name : "" };
}
