{{%AUTOESCAPE context="HTML"}}
{{#KESIK}}<p class="kesik">{{METIN}}</p>{{/KESIK}}
{{#BOS}}<p class="bos">Hareket yok.</p>{{/BOS}}
{{#SATIR}}
<div class="satir ekstre">
<div class="ust"><b>{{TURADI}}</b> <span>{{TARIH}}</span></div>
{{#EVRAK}}<div class="ad">Evrak No {{EVRAKNO}}</div>{{/EVRAK}}
<div class="tutarlar">
<span>Borç <b>{{BORC}}</b></span>
<span>Alacak <b>{{ALACAK}}</b></span>
<span>Bakiye <b>{{BAKIYE}} {{D}}</b></span>
</div>
{{#NOT}}<div class="not">{{ACIKLAMA}}</div>{{/NOT}}
</div>
{{/SATIR}}
