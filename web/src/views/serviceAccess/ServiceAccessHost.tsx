// Shows the core's questions about calendars and contacts one at a time, in
// the order they came, and sends each answer back.
import { memo, useEffect, useState } from "react";
import { serviceAccessClient, type ServiceAccessClient, type ServiceAccessRequest } from "../../platform/native/serviceAccessClient";
import { ServiceAccessDialog } from "./ServiceAccessDialog";

export interface ServiceAccessHostProps {
  client?: Pick<ServiceAccessClient, "listen" | "answer">;
}

export const ServiceAccessHost = memo(function ServiceAccessHost({ client = serviceAccessClient }: ServiceAccessHostProps) {
  const [queue, setQueue] = useState<ServiceAccessRequest[]>([]);

  useEffect(() => {
    let stop: (() => void) | null = null;
    let live = true;
    client
      .listen((request) => setQueue((waiting) => (waiting.some((r) => r.requestId === request.requestId) ? waiting : [...waiting, request])))
      .then(
        (stopListening) => {
          if (live) stop = stopListening;
          else stopListening();
        },
        (error: unknown) => console.error("Questions about calendars and contacts cannot be shown.", error),
      );
    return () => {
      live = false;
      stop?.();
    };
  }, [client]);

  const current = queue[0];
  if (!current) return null;
  const answer = (allow: boolean) => {
    setQueue((waiting) => waiting.filter((r) => r.requestId !== current.requestId));
    client.answer(current.requestId, allow).catch((error: unknown) => console.error("The answer could not be sent.", error));
  };
  return <ServiceAccessDialog key={current.requestId} service={current.service} onAnswer={answer} />;
});
