// The words of the AI chat button: its label and title, which count the jobs still going.
export function aiChatButtonTexts(active: number): { label: string; title: string } {
  if (active <= 0) return { label: "AI chat", title: "Chat with AI using your provider account" };
  return { label: `AI chat (${active} active)`, title: `${active} AI ${active === 1 ? "job" : "jobs"} active` };
}
