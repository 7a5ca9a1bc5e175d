export { AiChatHost } from "./AiChatHost";
export { createChatServices, type ChatServices } from "./chatServices";
export { chatHooks } from "./chatHooks";
